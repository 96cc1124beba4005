// The version resource of vortafen.dll and setup.exe as Windows reads it for
// a file's properties: GetFileVersionInfo and VerQueryValue on the files
// beside this test, the ones the release zip carries.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "version.h"

namespace {

// Looks next to the running test program, not in the current directory, so the result doesn't
// depend on where the test is started. The + 1 keeps the backslash; with none in the path, npos +
// 1 wraps to 0 and the bare name is returned.
std::string Beside(const char* name) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

struct VersionResource {
  std::vector<char> bytes;
  // Either failure, no resource or an unsuccessful read, leaves bytes empty, and the test checks
  // for that before it queries anything.
  explicit VersionResource(const std::string& file) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (size == 0) return;
    bytes.resize(size);
    if (!GetFileVersionInfoA(file.c_str(), 0, size, bytes.data())) bytes.clear();
  }
  std::string Text(const char* key) const {
    // The block name is fixed, so strings stored under any other language and code page count as
    // missing.
    std::string path = std::string("\\StringFileInfo\\040904E4\\") + key;
    char* value = nullptr;
    UINT length = 0;
    // On success value points into bytes, so the text is copied out. The placeholder matches no
    // expected string, so an absent key fails its EXPECT_EQ with a readable message.
    if (!VerQueryValueA(bytes.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
      return "(missing)";
    return std::string(value);
  }
};

struct Deliverable {
  const char* file;
  DWORD fileType;
  const char* description;
};

const Deliverable kDeliverables[] = {
    {"vortafen.dll", VFT_DLL, "Sound Reactive Mind Blurring, an effect for quorvantide"},
    {"setup.exe", VFT_APP, "Vortafen setup for quorvantide"},
};

TEST(VersionResource, NamesTheProjectVersionInEveryField) {
  for (const Deliverable& d : kDeliverables) {
    SCOPED_TRACE(d.file);
    VersionResource resource(Beside(d.file));
    ASSERT_FALSE(resource.bytes.empty()) << "no version resource";

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(resource.bytes.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first: version 1.2.3 gives 0x00010002 here, and 0x00030000
    // below, where the fourth part is 0.
    const DWORD high = MAKELONG(VORTAFEN_VERSION_MINOR, VORTAFEN_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, VORTAFEN_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, d.fileType);

    EXPECT_EQ(resource.Text("FileVersion"), VORTAFEN_VERSION);
    EXPECT_EQ(resource.Text("ProductVersion"), VORTAFEN_VERSION);
    EXPECT_EQ(resource.Text("ProductName"), "Vortafen");
    EXPECT_EQ(resource.Text("FileDescription"), d.description);
    EXPECT_EQ(resource.Text("OriginalFilename"), d.file);
  }
}

}  // namespace
