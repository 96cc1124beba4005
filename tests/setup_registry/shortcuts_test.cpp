// CreateShortcuts and CreateShortcut under Wine.
//
// Each test points the current user's "Programs" folder at a scratch folder
// of its own and puts the original value back afterwards. The shortcut
// files are read back here through the shell's link object; the script test
// lnkinfo.sh reads them once more with an independent parser.
#include "setup/shortcuts.h"

#include <objidl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/setup_registry/test_folders.h"

namespace {

const char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct Row {
  const char* linkFile;
  const char* description;
  const char* target;
};

// The group as the user sees it, in the order the shortcuts are made.
const Row kRows[] = {
    {"quorvantide.lnk", "quorvantide", "quorvantide.exe"},
    {"plugins.lnk", "plugins", "plugins"},
    {"movies.lnk", "movies", "movies"},
    {"help.lnk", "help", "help.html"},
};

struct LinkContents {
  bool loaded = false;
  std::string description;
  std::string workingDirectory;
};

// Loads a shortcut file with the shell's link object. COM is started and
// ended here so that CreateShortcut always finds it down.
LinkContents ReadLink(const std::string& path) {
  LinkContents contents;
  if (CoInitialize(nullptr) != S_OK) return contents;
  IShellLinkA* link = nullptr;
  if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                       reinterpret_cast<void**>(&link)) == S_OK) {
    IPersistFile* file = nullptr;
    if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) == S_OK) {
      WCHAR widePath[MAX_PATH];
      MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH);
      if (file->Load(widePath, STGM_READ) == S_OK) {
        char text[MAX_PATH] = {};
        contents.loaded = true;
        link->GetDescription(text, MAX_PATH);
        contents.description = text;
        text[0] = '\0';
        link->GetWorkingDirectory(text, MAX_PATH);
        contents.workingDirectory = text;
      }
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return contents;
}

class CreateShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startDirectory = CurrentDirectory();
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kShellFoldersKey, &shellFolders), ERROR_SUCCESS);
    DWORD size = 0;
    hadPrograms =
        RegQueryValueExA(shellFolders, "Programs", nullptr, &savedType, nullptr, &size) == ERROR_SUCCESS;
    savedPrograms.resize(size);
    if (hadPrograms) {
      RegQueryValueExA(shellFolders, "Programs", nullptr, nullptr, savedPrograms.data(), &size);
    }

    scratch = MakeScratchFolder("lnk");
    ASSERT_FALSE(scratch.empty());
    programs = scratch + "\\Start Menu Programs";
    group = programs + "\\quorvantide";
    install = scratch + "\\Install Folder With Blanks";
    ASSERT_TRUE(CreateDirectoryA(programs.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
    SetPrograms(programs);
    ASSERT_TRUE(SetCurrentDirectoryA(install.c_str()));
  }
  void TearDown() override {
    SetCurrentDirectoryA(startDirectory.c_str());
    if (hadPrograms) {
      RegSetValueExA(shellFolders, "Programs", 0, savedType, savedPrograms.data(),
                     static_cast<DWORD>(savedPrograms.size()));
    } else {
      RegDeleteValueA(shellFolders, "Programs");
    }
    RegCloseKey(shellFolders);
    RemoveTree(scratch);
  }

  void SetPrograms(const std::string& folder, DWORD type = REG_SZ, bool withZero = true) {
    ASSERT_EQ(RegSetValueExA(shellFolders, "Programs", 0, type, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>(folder.size() + (withZero ? 1 : 0))),
              ERROR_SUCCESS);
  }

  // The shortcut of `row` in the group, read back and checked against the table.
  void ExpectShortcut(const Row& row, const std::string& workingDirectory) {
    const std::string path = group + "\\" + row.linkFile;
    ASSERT_TRUE(IsFile(path)) << path;
    const LinkContents contents = ReadLink(path);
    ASSERT_TRUE(contents.loaded) << path;
    EXPECT_EQ(contents.description, row.description) << path;
    EXPECT_EQ(contents.workingDirectory, workingDirectory) << path;
  }

  void ExpectAllFourShortcuts(const std::string& workingDirectory) {
    for (const Row& row : kRows) ExpectShortcut(row, workingDirectory);
  }

  HKEY shellFolders = nullptr;
  bool hadPrograms = false;
  DWORD savedType = REG_SZ;
  std::vector<BYTE> savedPrograms;
  std::string startDirectory;
  std::string scratch;
  std::string programs;
  std::string group;
  std::string install;
};

TEST_F(CreateShortcutsTest, MakesTheGroupAndItsFourShortcuts) {
  EXPECT_TRUE(CreateShortcuts());

  ASSERT_TRUE(IsFolder(group));
  ExpectAllFourShortcuts(install);
  // The targets are not looked for: none of them exists in the install folder.
  EXPECT_FALSE(Exists(install + "\\quorvantide.exe"));
}

TEST_F(CreateShortcutsTest, SavesOverAnExistingGroup) {
  ASSERT_TRUE(CreateDirectoryA(group.c_str(), nullptr));
  const std::string stale = group + "\\quorvantide.lnk";
  const std::string other = group + "\\readme.txt";
  for (const std::string& path : {stale, other}) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "stale", 5, &written, nullptr);
    CloseHandle(file);
  }

  EXPECT_TRUE(CreateShortcuts());

  ExpectAllFourShortcuts(install);
  EXPECT_TRUE(IsFile(other));
}

TEST_F(CreateShortcutsTest, SecondRunSavesOverTheFirst) {
  ASSERT_TRUE(CreateShortcuts());
  const std::string second = scratch + "\\Second Install";
  ASSERT_TRUE(CreateDirectoryA(second.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA(second.c_str()));

  EXPECT_TRUE(CreateShortcuts());

  ExpectAllFourShortcuts(second);
}

TEST_F(CreateShortcutsTest, DriveRootInstallFolder) {
  // Shortcuts only point at C:\; nothing is written there.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));

  EXPECT_TRUE(CreateShortcuts());

  ExpectAllFourShortcuts("C:\\");
}

TEST_F(CreateShortcutsTest, ProgramsValueOfAnotherTypeWithoutItsZero) {
  // The type is not looked at, and the bytes are cut where the query says
  // they end (the native TakeQueriedPath tests show the cut itself).
  SetPrograms(programs, REG_BINARY, false);

  EXPECT_TRUE(CreateShortcuts());

  ExpectAllFourShortcuts(install);
}

struct UnusableProgramsFolder {
  const char* name;
  enum { kMissing, kAbsentFolder, kEmpty } kind;
};

void PrintTo(const UnusableProgramsFolder& c, std::ostream* os) { *os << c.name; }

class UnusablePrograms : public CreateShortcutsTest,
                         public ::testing::WithParamInterface<UnusableProgramsFolder> {};

TEST_P(UnusablePrograms, GivesFalseAndNoShortcut) {
  const std::string absent = scratch + "\\No Such Folder";
  switch (GetParam().kind) {
    case UnusableProgramsFolder::kMissing:
      ASSERT_EQ(RegDeleteValueA(shellFolders, "Programs"), ERROR_SUCCESS);
      break;
    case UnusableProgramsFolder::kAbsentFolder:
      SetPrograms(absent);
      break;
    case UnusableProgramsFolder::kEmpty:
      SetPrograms("");
      break;
  }
  // An empty folder would otherwise make "\quorvantide" at the drive's root.
  ASSERT_FALSE(Exists("C:\\quorvantide"));

  EXPECT_FALSE(CreateShortcuts());

  EXPECT_FALSE(Exists(group));
  EXPECT_FALSE(Exists(absent));
  EXPECT_FALSE(Exists("C:\\quorvantide"));
  EXPECT_FALSE(Exists(install + "\\quorvantide"));
}

const UnusableProgramsFolder kUnusableProgramsFolders[] = {
    {"ValueMissing", UnusableProgramsFolder::kMissing},
    {"FolderDoesNotExist", UnusableProgramsFolder::kAbsentFolder},
    {"EmptyValue", UnusableProgramsFolder::kEmpty},
};

INSTANTIATE_TEST_SUITE_P(Setup, UnusablePrograms, ::testing::ValuesIn(kUnusableProgramsFolders),
                         [](const auto& row) { return std::string(row.param.name); });

class FailedSave : public CreateShortcutsTest, public ::testing::WithParamInterface<std::size_t> {};

// A folder in the way of one shortcut file makes its save fail; the ones
// before it stay, and the ones after it are not tried.
TEST_P(FailedSave, EndsTheChain) {
  const std::size_t blocked = GetParam();
  ASSERT_TRUE(CreateDirectoryA(group.c_str(), nullptr));
  const std::string blocker = group + "\\" + kRows[blocked].linkFile;
  ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));

  EXPECT_FALSE(CreateShortcuts());

  for (std::size_t i = 0; i < blocked; ++i) ExpectShortcut(kRows[i], install);
  EXPECT_TRUE(IsFolder(blocker));
  for (std::size_t i = blocked + 1; i < std::size(kRows); ++i) {
    EXPECT_FALSE(Exists(group + "\\" + kRows[i].linkFile)) << kRows[i].linkFile;
  }
}

INSTANTIATE_TEST_SUITE_P(Setup, FailedSave, ::testing::Values(0u, 2u),
                         [](const auto& row) { return "Row" + std::to_string(row.param + 1); });

struct LongPrograms {
  std::size_t length;
  bool groupMade;
  std::size_t shortcutsMade;
};

void PrintTo(const LongPrograms& c, std::ostream* os) { *os << c.length << " characters"; }

class LongProgramsFolder : public CreateShortcutsTest, public ::testing::WithParamInterface<LongPrograms> {};

// The group folder is made when "\quorvantide" fits; a shortcut whose link
// path does not fit whole counts as a failed save and ends the chain.
TEST_P(LongProgramsFolder, MakesOnlyWhatFitsWhole) {
  const LongPrograms& c = GetParam();
  const std::string longPrograms = MakeFolderOfLength(scratch, c.length);
  ASSERT_EQ(longPrograms.size(), c.length);
  SetPrograms(longPrograms);
  group = longPrograms + "\\quorvantide";

  EXPECT_EQ(CreateShortcuts(), c.shortcutsMade == 4);

  EXPECT_EQ(IsFolder(group), c.groupMade);
  for (std::size_t i = 0; i < c.shortcutsMade; ++i) ExpectShortcut(kRows[i], install);
  for (std::size_t i = c.shortcutsMade; i < std::size(kRows); ++i) {
    EXPECT_FALSE(Exists(group + "\\" + kRows[i].linkFile)) << kRows[i].linkFile;
  }
  // Nothing cut off either: no group folder of a shorter name.
  EXPECT_FALSE(Exists(longPrograms + "\\quorvantid"));
}

const LongPrograms kLongProgramsFolders[] = {
    {227, true, 4},   // "\quorvantide\quorvantide.lnk" exactly fills the link buffer
    {228, true, 0},   // one past for the first link: the chain ends there
    {243, true, 0},   // the group folder exactly fills its buffer
    {244, false, 0},  // one past for the group folder
    {254, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Setup, LongProgramsFolder, ::testing::ValuesIn(kLongProgramsFolders),
                         [](const auto& row) { return std::to_string(row.param.length); });

struct LongInstall {
  std::size_t length;
  bool saved;
};

void PrintTo(const LongInstall& c, std::ostream* os) { *os << c.length << " characters"; }

class LongInstallFolder : public CreateShortcutsTest, public ::testing::WithParamInterface<LongInstall> {};

// A target that does not fit whole ends the chain before its shortcut.
TEST_P(LongInstallFolder, MakesAllOrNone) {
  const LongInstall& c = GetParam();
  const std::string longInstall = MakeFolderOfLength(scratch, c.length);
  ASSERT_EQ(longInstall.size(), c.length);
  ASSERT_TRUE(SetCurrentDirectoryA(longInstall.c_str()));

  EXPECT_EQ(CreateShortcuts(), c.saved);

  if (c.saved) {
    ExpectAllFourShortcuts(longInstall);
  } else {
    for (const Row& row : kRows) EXPECT_FALSE(Exists(group + "\\" + row.linkFile));
  }
}

const LongInstall kLongInstallFolders[] = {
    {239, true},   // "\quorvantide.exe" exactly fills the target buffer
    {240, false},  // one past for the first target
    {254, false},  // the longest install folder that can be read
    {255, false},  // the read itself fails
};

INSTANTIATE_TEST_SUITE_P(Setup, LongInstallFolder, ::testing::ValuesIn(kLongInstallFolders),
                         [](const auto& row) { return std::to_string(row.param.length); });

// The "Shell Folders" key is closed on every way out, and COM holds on to
// no handle after a shortcut.
TEST_F(CreateShortcutsTest, ClosesTheShellFoldersKeyOnEveryPath) {
  // COM's first start in a process keeps some handles for good.
  ASSERT_TRUE(CreateShortcuts());
  const std::set<HKEY> before = ProbeFreeHandles();

  EXPECT_TRUE(CreateShortcuts());
  EXPECT_EQ(ProbeFreeHandles(), before) << "all four saved";

  const std::string blocker = group + "\\plugins.lnk";
  ASSERT_TRUE(DeleteFileA(blocker.c_str()));
  ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
  EXPECT_FALSE(CreateShortcuts());
  EXPECT_EQ(ProbeFreeHandles(), before) << "a failed save";

  SetPrograms(MakeFolderOfLength(scratch, 244));
  EXPECT_FALSE(CreateShortcuts());
  EXPECT_EQ(ProbeFreeHandles(), before) << "programs folder too long";

  ASSERT_EQ(RegDeleteValueA(shellFolders, "Programs"), ERROR_SUCCESS);
  EXPECT_FALSE(CreateShortcuts());
  EXPECT_EQ(ProbeFreeHandles(), before) << "no programs folder";
}

class CreateShortcutTest : public CreateShortcutsTest {};

TEST_F(CreateShortcutTest, RefusesWhenCOMIsUpAlreadyAndKeepsItsCountRight) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  const std::string link = programs + "\\one.lnk";

  EXPECT_FALSE(CreateShortcut(link.c_str(), "one", "C:\\one.exe", "C:\\"));

  CoUninitialize();
  EXPECT_FALSE(Exists(link));
  // Had CreateShortcut kept a start of COM, COM would still be up here.
  const HRESULT again = CoInitialize(nullptr);
  EXPECT_EQ(again, S_OK);
  if (SUCCEEDED(again)) CoUninitialize();
}

TEST_F(CreateShortcutTest, LinkPathTooLongForTheWideBufferIsNotSaved) {
  // 259 characters and the zero fill the 260 wide characters; one more does not.
  const std::string tooLong = programs + "\\" + std::string(260 - programs.size() - 5, 'x') + ".lnk";
  ASSERT_EQ(tooLong.size(), 260u);

  EXPECT_FALSE(CreateShortcut(tooLong.c_str(), "x", "C:\\x.exe", "C:\\"));
}

TEST_F(CreateShortcutTest, SavesOneShortcut) {
  const std::string link = programs + "\\one.lnk";

  EXPECT_TRUE(CreateShortcut(link.c_str(), "one description", "C:\\one.exe", "C:\\work"));

  const LinkContents contents = ReadLink(link);
  ASSERT_TRUE(contents.loaded);
  EXPECT_EQ(contents.description, "one description");
  EXPECT_EQ(contents.workingDirectory, "C:\\work");
}

}  // namespace
