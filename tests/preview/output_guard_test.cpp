// The decision whether an output would replace an input, on facts made up
// for each case, and the facts themselves as the file system gives them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "preview/output_guard.h"

namespace {

FileId Id(ino_t inode) {
  FileId id;
  id.device = 7;
  id.inode = inode;
  return id;
}

// A path that exists as inode `inode`, held by the folders `folders` (innermost first).
PathFacts File(const char* path, ino_t inode, std::vector<ino_t> folders) {
  PathFacts facts;
  facts.path = path;
  facts.exists = true;
  facts.id = Id(inode);
  for (ino_t folder : folders) facts.folders.push_back(Id(folder));
  return facts;
}

PathFacts Missing(const char* path, std::vector<ino_t> folders) {
  PathFacts facts = File(path, 0, folders);
  facts.exists = false;
  facts.id = FileId();
  return facts;
}

struct GuardCase {
  const char* what;
  std::vector<PlannedOutput> outputs;
  const char* says;  // a part of the line, or "" for no clash
};

class OutputGuard : public testing::TestWithParam<GuardCase> {};

// The inputs of every case: the audio file 10 in folder 2 (under 1, the root),
// the plug-in 20 in folder 3 (under 1).
TEST_P(OutputGuard, RefusesExactlyTheOutputsThatReplaceAnInput) {
  const GuardCase& c = GetParam();
  std::vector<GuardedInput> inputs = {{"the audio file", File("song.wav", 10, {2, 1})},
                                      {"the plug-in", File("lib/fx.so", 20, {3, 1})}};
  std::string line = OutputReplacesInput(inputs, c.outputs);
  if (std::string(c.says).empty()) {
    EXPECT_EQ(line, "") << c.what;
  } else {
    EXPECT_NE(line.find(c.says), std::string::npos) << c.what << ": " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Preview, OutputGuard,
    testing::Values(
        GuardCase{"a new file", {{false, Missing("x.mp4", {2, 1})}}, ""},
        GuardCase{"another existing file", {{false, File("x.mp4", 11, {2, 1})}}, ""},
        GuardCase{"the audio file under any name",
                  {{false, File("./other.mp4", 10, {4, 1})}},
                  "./other.mp4: is the audio file song.wav (the same file)"},
        GuardCase{"the plug-in", {{false, File("x.gif", 20, {3, 1})}}, "x.gif: is the plug-in lib/fx.so"},
        GuardCase{"the contact sheet over the audio file",
                  {{false, Missing("x.mp4", {2, 1})}, {false, File("s.png", 10, {2, 1})}},
                  "s.png: is the audio file"},
        GuardCase{"a frames folder holding the audio file",
                  {{true, File("frames", 2, {1})}},
                  "frames: the frames folder holds the audio file song.wav"},
        GuardCase{"the root as the frames folder, holding everything further down",
                  {{true, File("/", 1, {})}},
                  "/: the frames folder holds the audio file"},
        GuardCase{"a frames folder beside the inputs", {{true, File("frames", 5, {1})}}, ""},
        GuardCase{"a frames folder not made yet", {{true, Missing("frames", {1})}}, ""},
        // A file output is never a folder replaced whole: an existing folder
        // there is refused elsewhere ("is a folder"), not as an input's loss.
        GuardCase{"a file output named like the audio file's folder", {{false, File("d.mp4", 2, {1})}}, ""},
        GuardCase{"a contact sheet inside the frames folder",
                  {{true, File("frames", 5, {1})}, {false, Missing("frames/s.png", {5, 1})}},
                  "frames/s.png: lies inside the frames folder frames"}),
    [](const testing::TestParamInfo<GuardCase>& info) {
      std::string name;
      for (const char* c = info.param.what; *c; c++)
        if (isalnum(static_cast<unsigned char>(*c))) name += *c;
        else if (!name.empty() && name.back() != '_') name += '_';
      return name;
    });

PathFacts OfType(const char* path, unsigned type) {
  PathFacts facts = File(path, 30, {2, 1});
  facts.type = type;
  return facts;
}

// What is under an output's name, and whether the output may take its place.
TEST(OutputGuard, RefusesANameTakenByWhatIsNotAFileOrAFolder) {
  struct {
    const char* what;
    PlannedOutput output;
    const char* says;  // a part of the line, or "" when it may be replaced
  } cases[] = {
      {"a FIFO for a video", {false, OfType("ff.mp4", S_IFIFO)},
       "ff.mp4: is a named pipe (FIFO), which the tool does not write into; name a new or a regular file"},
      {"a FIFO for frames", {true, OfType("frames", S_IFIFO)},
       "frames: is a named pipe (FIFO), which the tool does not write into; name a new folder"},
      {"a character device", {true, OfType("/dev/null", S_IFCHR)}, "/dev/null: is a character device"},
      {"a block device", {false, OfType("disk.gif", S_IFBLK)}, "disk.gif: is a block device"},
      {"a socket", {false, OfType("s.mp4", S_IFSOCK)}, "s.mp4: is a socket"},
      {"a regular file", {false, OfType("x.mp4", S_IFREG)}, ""},
      {"a folder for frames", {true, OfType("frames", S_IFDIR)}, ""},
      {"nothing there yet", {false, Missing("x.mp4", {2, 1})}, ""},
  };
  for (const auto& c : cases) {
    std::string line = OutputTakenBySpecialFile({c.output});
    if (std::string(c.says).empty()) EXPECT_EQ(line, "") << c.what;
    else EXPECT_NE(line.find(c.says), std::string::npos) << c.what << ": " << line;
  }
  // The contact sheet as well as the video.
  EXPECT_NE(OutputTakenBySpecialFile({{false, Missing("x.mp4", {2, 1})}, {false, OfType("s.png", S_IFIFO)}})
                .find("s.png: is a named pipe"),
            std::string::npos);
}

TEST(OutputGuardFacts, NamesThroughDotSlashLinksAndHardLinksAreOneFile) {
  char folder[] = "/tmp/vortafen-guard-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = folder;
  std::ofstream(root + "/a.wav") << "x";
  ASSERT_EQ(mkdir((root + "/sub").c_str(), 0777), 0);
  ASSERT_EQ(symlink("../a.wav", (root + "/sub/soft.mp4").c_str()), 0);
  ASSERT_EQ(link((root + "/a.wav").c_str(), (root + "/sub/hard.mp4").c_str()), 0);
  PathFacts original = LookUpPath(root + "/a.wav");
  ASSERT_TRUE(original.exists);
  for (const std::string& other : {root + "/./a.wav", root + "/sub/../a.wav", root + "/sub/soft.mp4",
                                   root + "/sub/hard.mp4"}) {
    PathFacts facts = LookUpPath(other);
    EXPECT_TRUE(facts.exists) << other;
    EXPECT_EQ(facts.id.device, original.id.device) << other;
    EXPECT_EQ(facts.id.inode, original.id.inode) << other;
  }
  // A missing name still knows the folders it would be made in.
  PathFacts sub = LookUpPath(root + "/sub/");
  PathFacts missing = LookUpPath(root + "/sub/new.mp4");
  EXPECT_FALSE(missing.exists);
  ASSERT_FALSE(missing.folders.empty());
  EXPECT_EQ(missing.folders[0].inode, sub.id.inode);
  EXPECT_EQ(missing.folders.size(), sub.folders.size() + 1);
  // What is there, links followed.
  ASSERT_EQ(mkfifo((root + "/pipe.mp4").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", (root + "/null.gif").c_str()), 0);
  EXPECT_EQ(LookUpPath(root + "/pipe.mp4").type, static_cast<unsigned>(S_IFIFO));
  EXPECT_EQ(LookUpPath(root + "/null.gif").type, static_cast<unsigned>(S_IFCHR));
  EXPECT_EQ(LookUpPath(root + "/a.wav").type, static_cast<unsigned>(S_IFREG));
  EXPECT_EQ(LookUpPath(root + "/sub/").type, static_cast<unsigned>(S_IFDIR));
  system(("rm -rf " + root).c_str());
}

}  // namespace
