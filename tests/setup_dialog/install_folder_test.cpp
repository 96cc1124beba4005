// The install-folder decision: which folders are kept and which sub-folder
// path is tried, as WinMain sees them after reading the current directory.
#include "setup/install_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FolderCase {
  const char* name;
  std::string folder;
  FolderStep step;
  std::string subFolder;  // tried when step is kTrySubFolder
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(DecideFolderStep, KeepsFoldersThatNameTheProductAndTriesTheSubFolderOtherwise) {
  const FolderCase cases[] = {
      {"mixed case", "C:\\Games\\QuorvanTide", FolderStep::kKeepCurrent, ""},
      {"upper case", "C:\\QUORVANTIDE", FolderStep::kKeepCurrent, ""},
      {"name inside a longer word", "D:\\tools\\myquorvantide2\\bin", FolderStep::kKeepCurrent, ""},
      {"name in a parent folder", "C:\\quorvantide\\movies", FolderStep::kKeepCurrent, ""},
      {"no name", "C:\\Program Files\\Brimtoll", FolderStep::kTrySubFolder,
       "C:\\Program Files\\Brimtoll\\quorvantide"},
      {"name cut by a separator", "C:\\quorvan\\tide", FolderStep::kTrySubFolder,
       "C:\\quorvan\\tide\\quorvantide"},
      // A drive root ends in a backslash; the join does not normalise it.
      {"drive root", "C:\\", FolderStep::kTrySubFolder, "C:\\\\quorvantide"},
      // Bytes above 127 are not folded: a Latin-1 capital I with circumflex
      // stays itself and does not match "i".
      {"non-ASCII letter", "C:\\QUORVANT\xCE" "DE", FolderStep::kTrySubFolder,
       "C:\\QUORVANT\xCE" "DE\\quorvantide"},
      // 247 characters and "\quorvantide" make 259, the most the buffer holds.
      {"longest folder that takes the sub-folder", "C:\\" + Repeat('a', 244), FolderStep::kTrySubFolder,
       "C:\\" + Repeat('a', 244) + "\\quorvantide"},
      {"one character more keeps the folder", "C:\\" + Repeat('a', 245), FolderStep::kKeepCurrent, ""},
      {"longest path that can be read", "C:\\" + Repeat('a', 256), FolderStep::kKeepCurrent, ""},
      {"name at the end of the longest path", "C:\\" + Repeat('a', 245) + "quorvantide",
       FolderStep::kKeepCurrent, ""},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.folder.size(), size_t(kFolderBufferSize));
    char subFolder[kFolderBufferSize];
    memset(subFolder, 'x', sizeof subFolder);
    EXPECT_EQ(DecideFolderStep(c.folder.c_str(), subFolder), c.step);
    EXPECT_EQ(std::string(subFolder), c.subFolder);
  }
}

TEST(FolderNamesProduct, FoldsOnlyAsciiCaseAndLeavesTheFolderAlone) {
  char folder[] = "E:\\Video\\QuorVanTIDE";
  EXPECT_TRUE(FolderNamesProduct(folder));
  EXPECT_STREQ(folder, "E:\\Video\\QuorVanTIDE");
  EXPECT_FALSE(FolderNamesProduct(""));
  EXPECT_FALSE(FolderNamesProduct("quorvantid"));
  EXPECT_TRUE(FolderNamesProduct("quorvantide"));
}

}  // namespace
