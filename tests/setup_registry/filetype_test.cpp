// RegisterFileType under Wine, read back with the registry API.
//
// Every test starts and ends without ".zun" and "quorvantide.file" under
// HKEY_LOCAL_MACHINE "Software\CLASSES", so their order does not matter and
// the shared prefix stays clean. CTest runs this program under a resource
// lock together with every other program that registers ".zun".
#include "setup/filetype.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/setup_registry/test_folders.h"

namespace {

const char kExtensionKey[] = "Software\\CLASSES\\.zun";
const char kClassKey[] = "Software\\CLASSES\\quorvantide.file";
const char kIconKey[] = "Software\\CLASSES\\quorvantide.file\\DefaultIcon";
const char kShellKey[] = "Software\\CLASSES\\quorvantide.file\\Shell";
const char kVerbKey[] = "Software\\CLASSES\\quorvantide.file\\Shell\\Open My File";
const char kCommandKey[] = "Software\\CLASSES\\quorvantide.file\\Shell\\Open My File\\Command";

void DeleteRegistration() {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kExtensionKey);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kExtensionKey);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kClassKey);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kClassKey);
}

void SetDefault(const char* subKey, const char* text) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, subKey, &key), ERROR_SUCCESS);
  if (text) {
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>(strlen(text) + 1)),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

// A REG_SZ default value holding exactly `text` and its one terminating zero.
void ExpectString(const char* subKey, const std::string& text) {
  const DefaultValue value = ReadDefaultValue(HKEY_LOCAL_MACHINE, subKey);
  ASSERT_TRUE(value.keyExists) << subKey;
  ASSERT_TRUE(value.valueExists) << subKey;
  EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ)) << subKey;
  EXPECT_EQ(value.bytes.size(), text.size() + 1) << subKey;
  EXPECT_EQ(value.bytes, text + '\0') << subKey;
}

void ExpectNoDefault(const char* subKey) {
  const DefaultValue value = ReadDefaultValue(HKEY_LOCAL_MACHINE, subKey);
  ASSERT_TRUE(value.keyExists) << subKey;
  EXPECT_FALSE(value.valueExists) << subKey;
}

void ExpectShape(const char* subKey, long subKeys, long values) {
  const KeyShape shape = ReadKeyShape(HKEY_LOCAL_MACHINE, subKey);
  EXPECT_EQ(shape.subKeys, subKeys) << subKey;
  EXPECT_EQ(shape.values, values) << subKey;
}

class RegisterFileTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteRegistration();
    startDirectory = CurrentDirectory();
    scratch = MakeScratchFolder("zun");
    ASSERT_FALSE(scratch.empty());
  }
  void TearDown() override {
    SetCurrentDirectoryA(startDirectory.c_str());
    DeleteRegistration();
    RemoveTree(scratch);
  }
  // Makes `name` in the scratch folder and makes it the current directory.
  std::string EnterFolder(const char* name) {
    const std::string folder = scratch + "\\" + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    EXPECT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    EXPECT_EQ(CurrentDirectory(), folder);
    return folder;
  }

  std::string startDirectory;
  std::string scratch;
};

// The whole registration, key by key and value by value: nothing more and
// nothing less than the five entries.
void ExpectCompleteRegistration(const std::string& iconValue, const std::string& commandValue) {
  ExpectString(kExtensionKey, "quorvantide.file");
  ExpectShape(kExtensionKey, 0, 1);
  ExpectString(kClassKey, "quorvantide.file");
  ExpectShape(kClassKey, 2, 1);
  ExpectString(kIconKey, iconValue);
  ExpectShape(kIconKey, 0, 1);
  // Shell has no value: "Open My File" is offered, not made the default verb.
  ExpectNoDefault(kShellKey);
  ExpectShape(kShellKey, 1, 0);
  ExpectNoDefault(kVerbKey);
  ExpectShape(kVerbKey, 1, 0);
  ExpectString(kCommandKey, commandValue);
  ExpectShape(kCommandKey, 0, 1);
}

TEST_F(RegisterFileTypeTest, WritesTheFiveEntriesFromAFolderWithBlanks) {
  const std::string folder = EnterFolder("Quorvantide Install With Blanks");

  RegisterFileType();

  // The program path stays unquoted even with blanks in it; only "%1" is.
  ExpectCompleteRegistration(folder + "\\quorvantide.exe,0", folder + "\\quorvantide.exe \"%1\"");
}

TEST_F(RegisterFileTypeTest, DriveRootGivesTwoBackslashes) {
  // Only the registry is written: nothing lands in C:\ itself.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  ASSERT_EQ(CurrentDirectory(), "C:\\");

  RegisterFileType();

  ExpectCompleteRegistration("C:\\\\quorvantide.exe,0", "C:\\\\quorvantide.exe \"%1\"");
}

TEST_F(RegisterFileTypeTest, SecondRunFromAnotherFolderKeepsTheFirstPaths) {
  const std::string first = EnterFolder("first");
  RegisterFileType();
  EnterFolder("second");

  RegisterFileType();

  ExpectCompleteRegistration(first + "\\quorvantide.exe,0", first + "\\quorvantide.exe \"%1\"");
}

struct ExistingRegistration {
  const char* name;
  const char* extensionValue;  // nullptr: the key has no value
  bool classKeyWithoutIcon;    // an earlier partial registration of our class
};

void PrintTo(const ExistingRegistration& c, std::ostream* os) { *os << c.name; }

class ExistingExtension : public RegisterFileTypeTest,
                          public ::testing::WithParamInterface<ExistingRegistration> {};

// Whatever ".zun" names and however complete it is, nothing at all is
// written: not the class, its icon or its command.
TEST_P(ExistingExtension, WritesNothing) {
  const ExistingRegistration& existing = GetParam();
  SetDefault(kExtensionKey, existing.extensionValue);
  if (existing.classKeyWithoutIcon) SetDefault(kClassKey, "quorvantide.file");
  EnterFolder("install");

  RegisterFileType();

  const DefaultValue extension = ReadDefaultValue(HKEY_LOCAL_MACHINE, kExtensionKey);
  ASSERT_TRUE(extension.keyExists);
  EXPECT_EQ(extension.valueExists, existing.extensionValue != nullptr);
  if (existing.extensionValue) {
    EXPECT_EQ(extension.bytes, std::string(existing.extensionValue) + '\0');
  }
  ExpectShape(kExtensionKey, 0, existing.extensionValue ? 1 : 0);
  if (existing.classKeyWithoutIcon) {
    ExpectShape(kClassKey, 0, 1);
    EXPECT_FALSE(ReadDefaultValue(HKEY_LOCAL_MACHINE, kIconKey).keyExists);
    EXPECT_FALSE(ReadDefaultValue(HKEY_LOCAL_MACHINE, kShellKey).keyExists);
  } else {
    EXPECT_FALSE(ReadDefaultValue(HKEY_LOCAL_MACHINE, kClassKey).keyExists);
  }
}

const ExistingRegistration kExistingRegistrations[] = {
    {"AnotherProgram", "otherplayer.document", false},
    {"EmptyKey", nullptr, false},
    {"OurOwnFromAnEarlierRun", "quorvantide.file", false},
    {"OurOwnWithAnIncompleteClass", "quorvantide.file", true},
};

INSTANTIATE_TEST_SUITE_P(Setup, ExistingExtension, ::testing::ValuesIn(kExistingRegistrations),
                         [](const auto& row) { return std::string(row.param.name); });

// Every key the routine opens or makes is closed again, whichever way it
// returns.
TEST_F(RegisterFileTypeTest, ClosesEveryKeyOnEveryPath) {
  const std::string tooLongForTheCommand = MakeFolderOfLength(scratch, 236);
  const std::string unreadable = MakeFolderOfLength(scratch, 255);
  ASSERT_FALSE(tooLongForTheCommand.empty());
  ASSERT_FALSE(unreadable.empty());
  // Changing the current directory changes the process's handles too, so
  // each probe pair is taken in the folder of its call.
  ASSERT_TRUE(SetCurrentDirectoryA(scratch.c_str()));
  std::set<HKEY> before = ProbeFreeHandles();
  RegisterFileType();
  EXPECT_EQ(ProbeFreeHandles(), before) << "fresh registration";
  RegisterFileType();
  EXPECT_EQ(ProbeFreeHandles(), before) << "extension registered already";

  for (const std::string& folder : {tooLongForTheCommand, unreadable}) {
    DeleteRegistration();
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    before = ProbeFreeHandles();
    RegisterFileType();
    EXPECT_EQ(ProbeFreeHandles(), before) << folder.size() << " characters";
  }
}

struct LongFolder {
  std::size_t length;
  bool iconWritten;     // fits "\quorvantide.exe,0" in 256 bytes: up to 237
  bool commandWritten;  // fits the 21-character command suffix: up to 234
};

void PrintTo(const LongFolder& c, std::ostream* os) { *os << c.length << " characters"; }

class LongInstallFolder : public RegisterFileTypeTest, public ::testing::WithParamInterface<LongFolder> {};

// A value that cannot be built whole is not written, and a command that does
// not fit leaves no verb behind; the rest of the registration goes on.
TEST_P(LongInstallFolder, WritesOnlyTheValuesThatFitWhole) {
  const LongFolder& c = GetParam();
  const std::string folder = MakeFolderOfLength(scratch, c.length);
  ASSERT_EQ(folder.size(), c.length);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  ASSERT_EQ(CurrentDirectory(), folder);

  RegisterFileType();

  ExpectString(kExtensionKey, "quorvantide.file");
  ExpectString(kClassKey, "quorvantide.file");
  ExpectShape(kClassKey, (c.iconWritten ? 1 : 0) + (c.commandWritten ? 1 : 0), 1);
  const DefaultValue icon = ReadDefaultValue(HKEY_LOCAL_MACHINE, kIconKey);
  EXPECT_EQ(icon.keyExists, c.iconWritten);
  if (c.iconWritten) ExpectString(kIconKey, folder + "\\quorvantide.exe,0");
  const DefaultValue command = ReadDefaultValue(HKEY_LOCAL_MACHINE, kCommandKey);
  EXPECT_EQ(command.keyExists, c.commandWritten);
  EXPECT_EQ(ReadDefaultValue(HKEY_LOCAL_MACHINE, kShellKey).keyExists, c.commandWritten);
  if (c.commandWritten) ExpectString(kCommandKey, folder + "\\quorvantide.exe \"%1\"");
}

const LongFolder kLongFolders[] = {
    {234, true, true},    // the command exactly fills its buffer
    {235, true, false},   // one past for the command
    {237, true, false},   // the icon exactly fills its buffer
    {238, false, false},  // one past for the icon
    {254, false, false},  // the longest current directory that can be read
    {255, false, false},  // the read itself fails
    {259, false, false},
};

INSTANTIATE_TEST_SUITE_P(Setup, LongInstallFolder, ::testing::ValuesIn(kLongFolders),
                         [](const auto& row) { return std::to_string(row.param.length); });

}  // namespace
