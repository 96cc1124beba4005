// What the tool does with the output's name: it writes through symbolic
// links to their targets, refuses a read-only file as cp does and keeps a
// writable one's permissions, refuses a name too long before the first
// frame, and shows names with control characters escaped in its one line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/preview/tool_support.h"

namespace {

std::string root, work;

struct NameCase {
  const char* what;
  const char* setup;              // shell, in the case's own folder
  std::vector<std::string> args;  // after the tool's name
  int exitCode;
  std::string said;               // in stderr (failures) or stdout (successes)
  const char* check;              // shell that must succeed afterwards
};

class OutputNames : public testing::TestWithParam<NameCase> {
 protected:
  static void SetUpTestSuite() {
    char folder[] = "/tmp/vortafen-preview-names-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root = folder;
    setenv("VORTAFEN_FAULT", "segfault", 1);
  }
  static void TearDownTestSuite() {
    unsetenv("VORTAFEN_FAULT");
    if (!root.empty()) system(("rm -rf " + Quote(root)).c_str());
  }
};

const std::string kLongName = std::string(300, 'a') + ".mp4";

TEST_P(OutputNames, AreHandledBeforeAnythingIsRendered) {
  const NameCase& c = GetParam();
  work = root + "/case";
  system(("rm -rf " + Quote(work)).c_str());
  ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
  ASSERT_EQ(RunShell(work, c.setup, root).exitCode, 0) << c.setup;
  // The plug-in crashes in its fifth frame: a case that gets that far has
  // rendered frames it should not have.
  std::vector<std::string> args = {"-q", "--frames", "3"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  ToolRun run = RunShell(work, ToolCommand(args), root);
  EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.err;
  const std::string& text = c.exitCode == 0 ? run.out : run.err;
  EXPECT_NE(text.find(c.said), std::string::npos) << c.what << ": " << text;
  // One line for a failure; for a success, each line one output's summary.
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  if (c.exitCode != 0) EXPECT_EQ(lines, 1) << c.what << ": " << text;
  else EXPECT_EQ(LinesStartingWith(text, "wrote "), lines) << c.what << ": " << text;
  EXPECT_EQ(text.find('\033'), std::string::npos) << c.what;
  ToolRun check = RunShell(work, c.check, root);
  EXPECT_EQ(check.exitCode, 0) << c.what << ": " << c.check << "\n" << run.err << check.err;
  // No temporary file of the run is left anywhere in the case's folder.
  EXPECT_EQ(RunShell(work, "find . -name '.vortafen-preview-*' | grep -q .", root).exitCode, 1) << c.what;
}

// An MP4 starts with its ftyp box.
#define IS_MP4(file) "[ \"$(head -c 8 " file " | tail -c 4)\" = ftyp ]"

INSTANTIATE_TEST_SUITE_P(
    PreviewTool, OutputNames,
    testing::Values(
        NameCase{"a read-only file", "printf old > ro.mp4 && chmod 444 ro.mp4", {"-o", "ro.mp4"}, 1,
                 "cannot write ro.mp4: Permission denied",
                 "[ \"$(cat ro.mp4)\" = old ] && [ \"$(stat -c %a ro.mp4)\" = 444 ]"},
        NameCase{"a read-only sheet", "printf old > s.png && chmod 444 s.png",
                 {"-o", "x.mp4", "--sheet", "s.png"}, 1, "cannot write s.png: Permission denied",
                 "[ \"$(cat s.png)\" = old ] && [ ! -e x.mp4 ]"},
        NameCase{"a writable file keeps its permissions", "printf old > w.mp4 && chmod 640 w.mp4",
                 {"-o", "w.mp4"}, 0, "wrote w.mp4", "[ \"$(stat -c %a w.mp4)\" = 640 ] && " IS_MP4("w.mp4")},
        NameCase{"a link to a file", "mkdir t && printf old > t/real.mp4 && ln -s t/real.mp4 link.mp4",
                 {"-o", "link.mp4"}, 0, "wrote link.mp4",
                 "[ \"$(readlink link.mp4)\" = t/real.mp4 ] && " IS_MP4("t/real.mp4") " && [ \"$(ls -A t)\" = real.mp4 ]"},
        NameCase{"a dangling link", "mkdir t && ln -s t/new.mp4 link.mp4", {"-o", "link.mp4"}, 0,
                 "wrote link.mp4", "[ -L link.mp4 ] && " IS_MP4("t/new.mp4")},
        NameCase{"a link to a link, absolute", "mkdir t && ln -s \"$PWD/t/real.mp4\" a.mp4 && ln -s a.mp4 b.mp4",
                 {"-o", "b.mp4"}, 0, "wrote b.mp4", "[ -L a.mp4 ] && [ -L b.mp4 ] && " IS_MP4("t/real.mp4")},
        NameCase{"a link as the sheet", "mkdir t && ln -s t/sheet.png s.png", {"-o", "x.mp4", "--sheet", "s.png"}, 0,
                 "wrote x.mp4", "[ -L s.png ] && [ \"$(head -c 4 t/sheet.png | tail -c 3)\" = PNG ] && " IS_MP4("x.mp4")},
        NameCase{"a GIF through a link", "mkdir t && ln -s t/a.gif link.gif", {"-o", "link.gif"}, 0,
                 "wrote link.gif", "[ -L link.gif ] && [ \"$(head -c 3 t/a.gif)\" = GIF ]"},
        NameCase{"a link loop", "ln -s loop.mp4 loop.mp4", {"-o", "loop.mp4"}, 1,
                 "cannot write loop.mp4: Too many levels of symbolic links", "[ -L loop.mp4 ]"},
        NameCase{"a name too long", "true",
                 {"--plugin", FAULTY_PLUGIN, "--frames", "10", "-o", kLongName}, 1,
                 "cannot write " + kLongName + ": File name too long", "[ -z \"$(ls -A)\" ]"},
        NameCase{"a sheet's name too long", "true",
                 {"--plugin", FAULTY_PLUGIN, "--frames", "10", "-o", "x.mp4", "--sheet",
                  std::string(300, 's') + ".png"}, 1, "File name too long", "[ -z \"$(ls -A)\" ]"},
        NameCase{"a frames folder's name too long", "true",
                 {"--plugin", FAULTY_PLUGIN, "--frames", "10", "-o", std::string(300, 'f') + "/"}, 1,
                 "File name too long", "[ -z \"$(ls -A)\" ]"},
        NameCase{"a newline in a name", "true", {"-o", "new\nline/x.mp4"}, 1,
                 "cannot write new\\nline/x.mp4", "[ -z \"$(ls -A)\" ]"},
        NameCase{"an escape sequence in a name", "true", {"-o", "red\033[31m/x.mp4"}, 1,
                 "cannot write red\\x1b[31m/x.mp4", "[ -z \"$(ls -A)\" ]"},
        NameCase{"a newline in the summary", "true", {"-o", "two\nlines.mp4"}, 0, "wrote two\\nlines.mp4",
                 "[ -f 'two\nlines.mp4' ]"}));

}  // namespace
