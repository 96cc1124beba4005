// A plug-in file is checked before it is mapped: whole shared objects and
// DLLs pass, files cut short or of another kind are refused with a reason.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host/plugin_file.h"

namespace {

// Feeds good and damaged plug-in files to the checks and looks for the expected reason in the text
// they return, where an empty text means the file passed. The first test works in memory: small
// helpers cut or patch a real shared object and a hand-built DLL, and Over lets the checks read
// those bytes as if from a file. The second test goes through PluginFileFault with real paths.
std::string ReadWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The reader holds a reference, so the string must outlive it. Subtracting the offset from the
// size, after checking the offset, keeps the bounds test from wrapping as offset + size could.
ReadAt Over(const std::string& bytes) {
  return [&bytes](uint64_t offset, void* into, size_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    memcpy(into, bytes.data() + offset, size);
    return true;
  };
}

// Writes the lowest byte first over bytes that must already exist: 64 at width 4 becomes 40 00 00
// 00 in hex.
void Put(std::string* bytes, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; i++) (*bytes)[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The smallest DLL the check reads: MZ, PE at 64, no optional header, one
// section of 16 bytes at 128.
std::string TinyDll(bool dllFlag) {
  // 144 is 128 + 16, so the section ends exactly where the file does and a cut to 140 loses part
  // of it.
  std::string dll(144, '\0');
  dll[0] = 'M';
  dll[1] = 'Z';
  Put(&dll, 0x3c, 64, 4);
  memcpy(&dll[64], "PE\0\0", 4);
  Put(&dll, 64 + 6, 1, 2);                           // NumberOfSections
  // The two values differ only in 0x2000, the flag that marks an image as a DLL.
  Put(&dll, 64 + 22, dllFlag ? 0x2102 : 0x0102, 2);  // Characteristics
  // The section table starts at 88: 64, plus 4 signature bytes, plus the 20-byte file header.
  Put(&dll, 88 + 16, 16, 4);                         // the section: SizeOfRawData
  Put(&dll, 88 + 20, 128, 4);                        // PointerToRawData
  return dll;
}

struct FileCase {
  const char* what;
  std::string bytes;
  bool dll;
  const char* says;  // a part of the reason, or "" for a whole file
};

std::string Cut(const std::string& bytes, size_t size) { return bytes.substr(0, size); }

std::string WithByte(std::string bytes, size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

std::string WithField(std::string bytes, size_t at, uint64_t value, int width) {
  Put(&bytes, at, value, width);
  return bytes;
}

// The reverse of Put. The cast to uint8_t stops a byte of 0x80 or more from being sign-extended
// over the others.
uint64_t Field(const std::string& bytes, size_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; i--) value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

TEST(PluginFile, RefusesWhatIsNotAWholeSharedObjectOrDll) {
  const std::string library = ReadWhole(FIXTURE_RECORDING);
  ASSERT_GT(library.size(), 8000u);
  // The offsets patched below (40 and 58 in the header, 24 and 32 in a section entry) hold only
  // for the 64-bit ELF layout.
  ASSERT_EQ(library[4], 2) << "a 64-bit fixture";
  // Section 0's offset and size: a forged pair whose sum wraps past 2^64 to
  // a byte inside the file.
  const size_t section0 = static_cast<size_t>(Field(library, 40, 8));
  // The offset 2^64 - 2 plus the size 4 wraps to 2, which a plain comparison of the sum with the
  // file size would accept.
  const std::string wrapping = WithField(WithField(library, section0 + 24, UINT64_MAX - 1, 8), section0 + 32, 4, 8);
  const FileCase cases[] = {
      {"a whole shared object", library, false, ""},
      {"cut to 5000 bytes", Cut(library, 5000), false, "cut short: 5000 bytes"},
      {"cut one byte short", Cut(library, library.size() - 1), false, "cut short"},
      {"cut inside the header", Cut(library, 40), false, "cut short: 40 bytes"},
      {"text", "not a library\n", false, "not an ELF shared object"},
      {"an executable, not a shared object", WithByte(library, 16, 2), false, "not a shared object"},
      {"section entries of one byte", WithField(library, 58, 1, 2), false, "headers of an unknown size"},
      {"a section whose end wraps past 2^64", wrapping, false, "past the end of any file"},
      {"a whole DLL", TinyDll(true), true, ""},
      {"a DLL cut inside its section", Cut(TinyDll(true), 140), true, "cut short: 140 bytes"},
      {"a DLL cut inside its headers", Cut(TinyDll(true), 80), true, "cut short: 80 bytes"},
      {"a Windows program", TinyDll(false), true, "a Windows program, not a DLL"},
      {"a shared object named .dll", library, true, "not a Windows DLL"},
  };
  for (const FileCase& c : cases) {
    // The row's dll flag picks the check, whatever the bytes are; the last row uses that to give
    // an ELF file to the DLL check.
    const std::string fault = c.dll ? WindowsDllFault(Over(c.bytes), c.bytes.size())
                                    : SharedObjectFault(Over(c.bytes), c.bytes.size());
    if (std::string(c.says).empty())
      EXPECT_EQ(fault, "") << c.what;
    else
      EXPECT_NE(fault.find(c.says), std::string::npos) << c.what << ": " << fault;
  }
}

TEST(PluginFile, SaysWhatAPathIsWhenItIsNoFile) {
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char folder[] = "/tmp/vortafen-plugin-file-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string cut = std::string(folder) + "/cut.so";
  // The temporary stream closes at the end of this statement, so the 5000 bytes are on file before
  // the check opens it.
  std::ofstream(cut, std::ios::binary) << ReadWhole(FIXTURE_RECORDING).substr(0, 5000);
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {folder, ": is a folder, not a plug-in file"},
      {"/dev/null", "/dev/null: is a device, not a plug-in file"},
      {std::string(folder) + "/missing.so", "missing.so: no such file"},
      {cut, "cut.so: does not load as a plug-in (cut short: 5000 bytes"},
      {FIXTURE_RECORDING, ""},
  };
  for (const auto& c : cases) {
    const std::string fault = PluginFileFault(c.path, false);
    if (std::string(c.says).empty())
      EXPECT_EQ(fault, "") << c.path;
    else
      EXPECT_NE(fault.find(c.says), std::string::npos) << c.path << ": " << fault;
  }
  // The file goes first, since rmdir removes only an empty folder.
  unlink(cut.c_str());
  rmdir(folder);
}

}  // namespace
