// The path joining and fitting that the file-type and shortcut routines
// build on. Each destination is a heap block of exactly the stated size, so
// that the sanitize build catches a write past it, followed in a second
// block by guard bytes that every build checks.
#include "setup/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A destination of `size` bytes, pre-filled with a marker so that a builder
// that fails and leaves stale bytes shows up.
struct Destination {
  explicit Destination(std::size_t usable) : bytes(usable + kGuard, kMarker), size(usable) {}
  char* data() { return bytes.data(); }
  bool GuardIntact() const {
    for (std::size_t i = size; i < bytes.size(); ++i) {
      if (bytes[i] != kMarker) return false;
    }
    return true;
  }
  static constexpr std::size_t kGuard = 32;
  static constexpr char kMarker = 'Z';
  std::vector<char> bytes;
  std::size_t size;
};

// A folder path of exactly `length` characters, "C:\" followed by letters.
std::string FolderOfLength(std::size_t length) {
  std::string folder = "C:\\";
  while (folder.size() < length) folder += static_cast<char>('a' + folder.size() % 26);
  return folder.substr(0, length);
}

struct JoinCase {
  const char* name;
  std::size_t headLength;  // 0: use `head` as given
  const char* head;
  const char* tail;
  bool fits;
};

// The limits of every join that setup makes in a 256-byte buffer: exactly at
// the limit, and one past it.
const JoinCase kJoinCases[] = {
    {"IconValueAtLimit", 237, nullptr, "\\quorvantide.exe,0", true},
    {"IconValueOnePast", 238, nullptr, "\\quorvantide.exe,0", false},
    {"CommandValueAtLimit", 234, nullptr, "\\quorvantide.exe \"%1\"", true},
    {"CommandValueOnePast", 235, nullptr, "\\quorvantide.exe \"%1\"", false},
    {"GroupFolderAtLimit", 243, nullptr, "\\quorvantide", true},
    {"GroupFolderOnePast", 244, nullptr, "\\quorvantide", false},
    {"LongestLinkAtLimit", 239, nullptr, "\\quorvantide.lnk", true},
    {"LongestLinkOnePast", 240, nullptr, "\\quorvantide.lnk", false},
    {"ShortestLinkAtLimit", 246, nullptr, "\\help.lnk", true},
    {"ShortestLinkOnePast", 247, nullptr, "\\help.lnk", false},
    {"LongestTargetAtLimit", 239, nullptr, "\\quorvantide.exe", true},
    {"LongestTargetOnePast", 240, nullptr, "\\quorvantide.exe", false},
    {"HeadFillsTheBuffer", 255, nullptr, "", true},
    {"HeadAloneTooLong", 256, nullptr, "", false},
    {"HeadFarTooLong", 1000, nullptr, "\\x", false},
    {"DriveRootKeepsBothBackslashes", 0, "C:\\", "\\quorvantide.exe,0", true},
    {"FolderWithBlanks", 0, "D:\\My Programs\\quorvantide 2", "\\quorvantide.exe \"%1\"", true},
    {"EmptyHead", 0, "", "\\plugins", true},
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class JoinPathLimits : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathLimits, WritesTheWholePathOrAnEmptyOne) {
  const JoinCase& c = GetParam();
  const std::string head = c.head ? c.head : FolderOfLength(c.headLength);
  Destination destination(kPathBufferSize);

  const bool fits = JoinPath(destination.data(), destination.size, head.c_str(), c.tail);

  EXPECT_EQ(fits, c.fits);
  if (c.fits) {
    EXPECT_EQ(std::string(destination.data()), head + c.tail);
  } else {
    EXPECT_EQ(destination.data()[0], '\0');
  }
  EXPECT_TRUE(destination.GuardIntact());
}

INSTANTIATE_TEST_SUITE_P(Setup, JoinPathLimits, ::testing::ValuesIn(kJoinCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(JoinPath, AppendsInPlaceWhenTheDestinationIsTheHead) {
  Destination destination(kPathBufferSize);
  std::strcpy(destination.data(), "C:\\Start Menu\\Programs");
  ASSERT_TRUE(JoinPath(destination.data(), destination.size, destination.data(), "\\quorvantide"));
  EXPECT_STREQ(destination.data(), "C:\\Start Menu\\Programs\\quorvantide");

  const std::string atLimit = FolderOfLength(243);
  std::strcpy(destination.data(), atLimit.c_str());
  ASSERT_TRUE(JoinPath(destination.data(), destination.size, destination.data(), "\\quorvantide"));
  EXPECT_EQ(std::string(destination.data()), atLimit + "\\quorvantide");

  const std::string onePast = FolderOfLength(244);
  std::strcpy(destination.data(), onePast.c_str());
  EXPECT_FALSE(JoinPath(destination.data(), destination.size, destination.data(), "\\quorvantide"));
  EXPECT_EQ(destination.data()[0], '\0');
  EXPECT_TRUE(destination.GuardIntact());
}

TEST(JoinPath, SmallDestinations) {
  Destination one(1);
  EXPECT_TRUE(JoinPath(one.data(), one.size, "", ""));
  EXPECT_EQ(one.data()[0], '\0');
  EXPECT_FALSE(JoinPath(one.data(), one.size, "C", ""));
  EXPECT_EQ(one.data()[0], '\0');
  EXPECT_TRUE(one.GuardIntact());

  Destination none(0);
  EXPECT_FALSE(JoinPath(none.data(), none.size, "", ""));
  EXPECT_TRUE(none.GuardIntact());
}

struct DirectoryReadCase {
  unsigned long result;
  bool read;
};

// GetCurrentDirectoryA with the size 255: a path of 254 characters is the
// longest that fits; a longer one makes it report the size it needs.
TEST(CurrentDirectoryWasRead, OnlyAResultBelowTheLimitIsAPath) {
  const DirectoryReadCase cases[] = {
      {0, false},    // the call failed
      {1, true},     // a one-character path
      {3, true},     // "C:\"
      {254, true},   // the longest path that fits
      {255, false},  // never a length: the limit itself
      {256, false},  // a 255-character path needs 256 bytes
      {1000, false},
  };
  for (const DirectoryReadCase& c : cases) {
    EXPECT_EQ(CurrentDirectoryWasRead(c.result, 255), c.read) << "result " << c.result;
  }
}

struct QueriedCase {
  const char* name;
  std::string stored;  // the bytes the query hands back, zero or not
  unsigned long dataSize;
  bool usable;
  const char* path;
};

TEST(TakeQueriedPath, CutsTheStringAtTheReportedSize) {
  const std::string longest(255, 'p');
  const QueriedCase cases[] = {
      {"StoredWithItsZero", std::string("C:\\Programs\0", 12), 12, true, "C:\\Programs"},
      {"StoredWithoutAZero", "C:\\Programs", 11, true, "C:\\Programs"},
      {"ZeroInsideTheData", std::string("C:\\A\0junk", 9), 9, true, "C:\\A"},
      {"FillsTheQueryLimit", longest, 255, true, longest.c_str()},
      {"Empty", "", 0, false, ""},
      {"OnlyAZero", std::string("\0", 1), 1, false, ""},
  };
  for (const QueriedCase& c : cases) {
    Destination buffer(kPathBufferSize);
    std::memcpy(buffer.data(), c.stored.data(), c.stored.size());
    EXPECT_EQ(TakeQueriedPath(buffer.data(), buffer.size, c.dataSize), c.usable) << c.name;
    EXPECT_STREQ(buffer.data(), c.path) << c.name;
    EXPECT_TRUE(buffer.GuardIntact()) << c.name;
  }
}

TEST(TakeQueriedPath, RefusesASizeThatLeavesNoRoomForTheZero) {
  Destination buffer(kPathBufferSize);
  EXPECT_FALSE(TakeQueriedPath(buffer.data(), buffer.size, 256));
  EXPECT_EQ(buffer.data()[0], '\0');
  EXPECT_FALSE(TakeQueriedPath(buffer.data(), buffer.size, 100000));
  EXPECT_TRUE(buffer.GuardIntact());
}

struct ShortcutPathCase {
  const char* name;
  std::string groupFolder;
  std::string installFolder;
  std::size_t row;
  bool fits;
  const char* linkPath;
  const char* targetPath;
};

TEST(BuildShortcutPaths, JoinsTheRowOntoBothFolders) {
  const ShortcutPathCase cases[] = {
      {"HostProgram", "C:\\Menu\\quorvantide", "D:\\Games\\quorvantide", 0, true,
       "C:\\Menu\\quorvantide\\quorvantide.lnk", "D:\\Games\\quorvantide\\quorvantide.exe"},
      {"HelpPage", "C:\\Menu\\quorvantide", "D:\\Games\\quorvantide", 3, true,
       "C:\\Menu\\quorvantide\\help.lnk", "D:\\Games\\quorvantide\\help.html"},
      {"DriveRootInstall", "C:\\Menu\\quorvantide", "E:\\", 1, true, "C:\\Menu\\quorvantide\\plugins.lnk",
       "E:\\\\plugins"},
      {"InstallAtLimitForTheHost", "C:\\g", FolderOfLength(239), 0, true, nullptr, nullptr},
      {"InstallOnePastForTheHost", "C:\\g", FolderOfLength(240), 0, false, nullptr, nullptr},
      {"InstallOnePastForTheHostFitsMovies", "C:\\g", FolderOfLength(240), 2, true, nullptr, nullptr},
      {"GroupOnePastForTheHostLink", FolderOfLength(240), "D:\\q", 0, false, nullptr, nullptr},
  };
  for (const ShortcutPathCase& c : cases) {
    const ShortcutRow& row = kShortcutRows[c.row];
    Destination link(kPathBufferSize);
    Destination target(kPathBufferSize);
    EXPECT_EQ(
        BuildShortcutPaths(c.groupFolder.c_str(), c.installFolder.c_str(), row, link.data(), target.data()),
        c.fits)
        << c.name;
    if (c.fits) {
      const std::string expectedLink = c.linkPath ? c.linkPath : c.groupFolder + row.linkFile;
      const std::string expectedTarget = c.targetPath ? c.targetPath : c.installFolder + row.target;
      EXPECT_EQ(std::string(link.data()), expectedLink) << c.name;
      EXPECT_EQ(std::string(target.data()), expectedTarget) << c.name;
    }
    EXPECT_TRUE(link.GuardIntact()) << c.name;
    EXPECT_TRUE(target.GuardIntact()) << c.name;
  }
}

}  // namespace
