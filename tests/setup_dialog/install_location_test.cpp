// The install folder that setup settles from its current directory, and the
// registry record of it, under Wine.
#include "setup/install_location.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/setup_dialog/win32_support.h"

namespace {

// Keeps the process's current directory across a test.
struct DirectoryGuard {
  std::string saved = CurrentDirectory();
  ~DirectoryGuard() { SetCurrentDirectoryA(saved.c_str()); }
};

struct SettleCase {
  const char* name;
  const char* start;          // below the scratch folder
  const char* subFolder;      // made inside start when not null
  const char* installFolder;  // below the scratch folder
};

TEST(SettleInstallFolder, TakesTheFolderThatNamesTheProductElseItsSubFolder) {
  DirectoryGuard guard;
  const std::string base = ScratchFolder("settle");
  const SettleCase cases[] = {
      {"mixed-case name kept as reported", "\\a\\QuorvanTide", nullptr, "\\a\\QuorvanTide"},
      {"name deeper in the path", "\\b\\quorvantide\\movies", nullptr, "\\b\\quorvantide\\movies"},
      {"sub-folder entered", "\\c\\games", "quorvantide", "\\c\\games\\quorvantide"},
      // The system reports the directory in the case it was made current
      // with, so the record holds the joined name, not the folder's own.
      {"sub-folder in another case entered", "\\d\\games", "QUORVANTIDE", "\\d\\games\\quorvantide"},
      {"no sub-folder: stays", "\\e\\games", nullptr, "\\e\\games"},
      {"name and sub-folder: stays", "\\f\\QuorvanTide", "quorvantide", "\\f\\QuorvanTide"},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string start = base + c.start;
    for (size_t at = base.size() + 1; at <= start.size(); at++)
      if (at == start.size() || start[at] == '\\') CreateDirectoryA(start.substr(0, at).c_str(), nullptr);
    if (c.subFolder) ASSERT_TRUE(CreateDirectoryA((start + "\\" + c.subFolder).c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryA(start.c_str()));

    char folder[kFolderBufferSize];
    ASSERT_TRUE(SettleInstallFolder(folder));
    EXPECT_EQ(std::string(folder), base + c.installFolder);
    EXPECT_EQ(CurrentDirectory(), base + c.installFolder);
  }
  SetCurrentDirectoryA(guard.saved.c_str());
  RemoveTree(base);
}

TEST(SettleInstallFolder, JoinsAtADriveRootWithoutNormalising) {
  DirectoryGuard guard;
  // The prefix's drive C: is private to the tests; its quorvantide folder is
  // made here and removed again.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  char folder[kFolderBufferSize];
  ASSERT_TRUE(SettleInstallFolder(folder));
  EXPECT_STREQ(folder, "C:\\");

  ASSERT_TRUE(CreateDirectoryA("C:\\quorvantide", nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  ASSERT_TRUE(SettleInstallFolder(folder));
  // "C:\\\\quorvantide" was handed over as joined; the system reports the
  // directory it made current in its own form.
  EXPECT_STREQ(folder, "C:\\quorvantide");
  EXPECT_EQ(CurrentDirectory(), "C:\\quorvantide");
  SetCurrentDirectoryA(guard.saved.c_str());
  RemoveDirectoryA("C:\\quorvantide");
}

// The ANSI calls stop at MAX_PATH; the "\\?\" form of the wide call does not.
bool CreateLongDirectory(const std::string& path) {
  std::wstring wide = L"\\\\?\\" + std::wstring(path.begin(), path.end());
  return CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

TEST(SettleInstallFolder, KeepsAFolderTooLongForTheSubFolderOrForTheBuffer) {
  DirectoryGuard guard;
  const std::string base = ScratchFolder("long");
  // Grow a chain of folders until the path passes each length of interest.
  std::string path = base;
  std::vector<std::string> made;
  while (path.size() < 252) {
    size_t remaining = 252 - path.size();
    path += "\\" + std::string(remaining >= 43 ? 40 : remaining - 1, 'n');
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    made.push_back(path);
  }
  // 252 characters: "\quorvantide" would make 264, more than the buffer holds,
  // so the sub-folder is not tried even though it exists (its path could not
  // be read back as the current directory).
  ASSERT_TRUE(CreateLongDirectory(path + "\\quorvantide"));
  ASSERT_TRUE(SetCurrentDirectoryA(path.c_str()));
  char folder[kFolderBufferSize];
  ASSERT_TRUE(SettleInstallFolder(folder));
  EXPECT_EQ(std::string(folder), path);
  EXPECT_EQ(CurrentDirectory(), path);

  // 260 characters and more: the directory cannot be read into the buffer.
  std::string tooLong = path + "\\" + std::string(300 - path.size(), 'z');
  if (!CreateLongDirectory(tooLong) || !SetCurrentDirectoryA(tooLong.c_str())) {
    SetCurrentDirectoryA(guard.saved.c_str());
    RemoveTree(base);
    GTEST_SKIP() << "this system does not make a current directory of 300 characters";
  }
  memset(folder, 'x', sizeof folder);
  EXPECT_FALSE(SettleInstallFolder(folder));
  EXPECT_STREQ(folder, "");
  EXPECT_EQ(CurrentDirectory(), tooLong);
  SetCurrentDirectoryA(guard.saved.c_str());
  RemoveTree(base);
}

// The default value of the install-location key, or nothing when the key or
// the value is missing.
struct StoredValue {
  bool keyFound = false;
  LONG status = ERROR_FILE_NOT_FOUND;
  DWORD type = 0;
  std::vector<char> data;
};

StoredValue ReadInstallKey() {
  StoredValue stored;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, INSTALL_LOCATION_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return stored;
  stored.keyFound = true;
  DWORD size = 0;
  stored.status = RegQueryValueExA(key, nullptr, nullptr, &stored.type, nullptr, &size);
  if (stored.status == ERROR_SUCCESS) {
    stored.data.resize(size);
    stored.status = RegQueryValueExA(key, nullptr, nullptr, &stored.type,
                                     reinterpret_cast<BYTE*>(stored.data.data()), &size);
    stored.data.resize(size);
  }
  RegCloseKey(key);
  return stored;
}

TEST(RecordInstallFolder, StoresThePathAndItsZeroAsTheOnlyValue) {
  // A value left by an earlier run goes with the key.
  HKEY key;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, INSTALL_LOCATION_KEY, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "left over", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
            ERROR_SUCCESS);
  RegCloseKey(key);

  const std::string paths[] = {"C:\\Games\\QuorvanTide", "C:\\", std::string("D:\\") + std::string(256, 'p')};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    RecordInstallFolder(path.c_str());
    StoredValue stored = ReadInstallKey();
    ASSERT_TRUE(stored.keyFound);
    ASSERT_EQ(stored.status, ERROR_SUCCESS);
    EXPECT_EQ(stored.type, DWORD(REG_SZ));
    ASSERT_EQ(stored.data.size(), path.size() + 1);
    EXPECT_EQ(std::string(stored.data.data(), path.size()), path);
    EXPECT_EQ(stored.data.back(), '\0');
  }
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, INSTALL_LOCATION_KEY, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key, "left over", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST(RecordInstallFolder, AnUnknownFolderLeavesNoRecord) {
  RecordInstallFolder("C:\\Games\\QuorvanTide");
  ASSERT_TRUE(ReadInstallKey().keyFound);
  RecordInstallFolder("");
  EXPECT_FALSE(ReadInstallKey().keyFound);
}

}  // namespace
