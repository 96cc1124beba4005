// The argument loop both command-line tools share: what goes to the program
// as an option, what is the one file, and what is refused before the program
// sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_line.h"

namespace {

// A short letter of 0 means the option has only its long form, so -l is refused below although
// --loop exists.
const ValueOption kValues[] = {{"out", 'o'}, {"fps", 0}};
// Flags take no value: Record gets an empty one, giving "help=", and --loop=yes is refused.
const ValueOption kFlags[] = {{"help", 'h'}, {"loop", 0}};
// The last word names the file in messages, as in "one song at a time".
const CommandLineTable kTable = {kValues, 2, kFlags, 2, "song"};

// Records every option as "name=value"; refuses an fps of "bad".
bool Record(const std::string& name, const std::string& value, void* program, std::string* error) {
  // Stands for a value only the program can judge; its message must come out of ReadCommandLine
  // unchanged.
  if (name == "fps" && value == "bad") {
    *error = "--fps bad: no";
    return false;
  }
  static_cast<std::vector<std::string>*>(program)->push_back(name + "=" + value);
  return true;
}

TEST(CommandLine, HandsEachOptionOnAndKeepsTheOneFile) {
  const struct {
    // Without the program's name. A lone "-" counts as a file, and after "--" even "-o" does.
    std::vector<const char*> args;
    bool accepted;
    std::vector<std::string> taken;
    // Checked for refused rows too: with two files the first one stays.
    const char* file;
    const char* error;
  } cases[] = {
      {{"a.wav", "-o", "x.mp4", "--fps=30", "-h", "--loop"},
       true,
       {"out=x.mp4", "fps=30", "help=", "loop="},
       "a.wav",
       ""},
      {{"--out", "x.gif", "-"}, true, {"out=x.gif"}, "-", ""},
      {{"--", "-o", "--loop"}, false, {}, "-o", "one song at a time (got -o and --loop)"},
      {{"--", "-o"}, true, {}, "-o", ""},
      {{"a.wav", "b.wav"}, false, {}, "a.wav", "one song at a time (got a.wav and b.wav)"},
      {{"--loop=yes"}, false, {}, "", "unknown option --loop=yes (see --help)"},
      {{"-l"}, false, {}, "", "unknown option -l (see --help)"},
      {{"--fps"}, false, {}, "", "--fps needs a value (see --help)"},
      {{"--fps", "bad", "--loop"}, false, {}, "", "--fps bad: no"},
  };
  for (const auto& row : cases) {
    std::vector<const char*> argv = row.args;
    // Options start at argv[1], so a name has to fill argv[0].
    argv.insert(argv.begin(), "tool");
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(argv.begin(), argv.end())));
    std::vector<std::string> taken;
    std::string file, error;
    EXPECT_EQ(
        ReadCommandLine(static_cast<int>(argv.size()), argv.data(), kTable, Record, &taken, &file, &error),
        row.accepted);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(file, row.file);
    // Options handed on before a refusal are not compared.
    if (row.accepted) EXPECT_EQ(taken, row.taken);
  }
}

}  // namespace
