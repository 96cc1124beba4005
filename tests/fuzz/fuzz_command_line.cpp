// libFuzzer target: the command line of our tools, any arguments (the
// input's bytes split at zeros), read with the preview's table of options
// and the loop's flag, and the number parsers on every argument. Each
// argument is a heap block of its exact size. Beyond not crashing:
//   - a line that is read gives each option a name from the table, in the
//     order given, and at most one file; written again in its plainest form
//     ("--name=value", "--flag", "--" and the file) it reads the same;
//   - a line that is refused says why, and nothing but a refused value or a
//     second file is refused without "(see --help)";
//   - a whole number that is read is in its range, and reads as the same
//     real number; a real number that is read is finite and in its range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/command_line.h"
#include "host/settings.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const ValueOption kValues[] = {
    {"out", 'o'},   {"input", 'i'}, {"fps", 0},   {"scale", 0},  {"frames", 0},
    {"seconds", 0}, {"gain", 0},    {"sheet", 0}, {"plugin", 0}, {"wine-host", 0},
};
const ValueOption kFlags[] = {{"help", 'h'}, {"quiet", 'q'}, {"loop", 0}};
const CommandLineTable kTable = {kValues, sizeof kValues / sizeof kValues[0], kFlags,
                                 sizeof kFlags / sizeof kFlags[0], "audio file"};

struct Taken {
  std::vector<std::pair<std::string, std::string>> options;
  bool refused;  // take refused a value
};

bool IsFlag(const std::string& name) {
  for (const ValueOption& flag : kFlags)
    if (name == flag.longName) return true;
  return false;
}

bool IsValueOption(const std::string& name) {
  for (const ValueOption& option : kValues)
    if (name == option.longName) return true;
  return false;
}

// As the tools take them: numbers are checked, the rest kept.
bool Take(const std::string& name, const std::string& value, void* program, std::string* error) {
  Taken* taken = static_cast<Taken*>(program);
  FUZZ_CHECK(IsFlag(name) ? value.empty() : IsValueOption(name), "option \"%s\" is not in the table", name.c_str());
  long whole = 0;
  double real = 0;
  if ((name == "fps" && !ParseWholeNumber(value, kMinFps, kMaxFps, &whole)) ||
      (name == "gain" && !ParseRealNumber(value, kMinGain, kMaxGain, &real))) {
    *error = "--" + name + " " + value + ": refused";
    taken->refused = true;
    return false;
  }
  taken->options.emplace_back(name, value);
  return true;
}

struct Line {
  std::vector<char*> argv;
  explicit Line(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
      char* copy = static_cast<char*>(malloc(arg.size() + 1));
      memcpy(copy, arg.c_str(), arg.size() + 1);
      argv.push_back(copy);
    }
  }
  ~Line() {
    for (char* arg : argv) free(arg);
  }
  int argc() const { return static_cast<int>(argv.size()); }
};

bool Read(const std::vector<std::string>& args, Taken* taken, std::string* file, bool* fileGiven,
          std::string* error) {
  Line line(args);
  const std::string none("\x01 none");
  *file = none;
  taken->refused = false;
  const bool read = ReadCommandLine(line.argc(), line.argv.data(), kTable, Take, taken, file, error);
  *fileGiven = *file != none;
  return read;
}

void CheckNumbers(const std::string& text) {
  long whole = 0;
  double real = 0;
  const bool isWhole = ParseWholeNumber(text, -1000000, 1000000, &whole);
  if (isWhole) {
    FUZZ_CHECK(whole >= -1000000 && whole <= 1000000, "\"%s\" reads as %ld", text.c_str(), whole);
    FUZZ_CHECK(ParseRealNumber(text, -1e6, 1e6, &real) && real == static_cast<double>(whole),
               "\"%s\" reads as %ld but not as that real number", text.c_str(), whole);
  }
  if (ParseRealNumber(text, kMinGain, kMaxGain, &real))
    FUZZ_CHECK(std::isfinite(real) && real >= kMinGain && real <= kMaxGain, "\"%s\" reads as %g", text.c_str(),
               real);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size, 0};
  std::vector<std::string> args{"vortafen-preview"};
  while (!in.Empty() && args.size() < 64) args.push_back(in.Text());
  for (size_t i = 1; i < args.size(); i++) CheckNumbers(args[i]);

  Taken taken;
  std::string file, error;
  bool fileGiven = false;
  if (!Read(args, &taken, &file, &fileGiven, &error)) {
    FUZZ_CHECK(!error.empty(), "a line is refused without a reason");
    const bool secondFile = error.compare(0, 4, "one ") == 0;
    const std::string help = "(see --help)";
    FUZZ_CHECK(taken.refused || secondFile ||
                   (error.size() >= help.size() && error.compare(error.size() - help.size(), help.size(), help) == 0),
               "refused with \"%s\"", error.c_str());
    return 0;
  }
  FUZZ_CHECK(error.empty(), "a line that is read leaves the reason \"%s\"", error.c_str());
  if (fileGiven) {
    bool named = false;
    for (size_t i = 1; i < args.size(); i++) named = named || args[i] == file;
    FUZZ_CHECK(named, "the file \"%s\" is none of the arguments", file.c_str());
  }

  std::vector<std::string> plain{"vortafen-preview"};
  for (const auto& option : taken.options)
    plain.push_back("--" + option.first + (IsFlag(option.first) ? "" : "=" + option.second));
  if (fileGiven) {
    plain.push_back("--");
    plain.push_back(file);
  }
  Taken again;
  std::string fileAgain, errorAgain;
  bool fileGivenAgain = false;
  FUZZ_CHECK(Read(plain, &again, &fileAgain, &fileGivenAgain, &errorAgain), "written plainly, refused: %s",
             errorAgain.c_str());
  FUZZ_CHECK(again.options == taken.options, "written plainly, %zu options read, where %zu were",
             again.options.size(), taken.options.size());
  FUZZ_CHECK(fileGivenAgain == fileGiven && (!fileGiven || fileAgain == file), "written plainly, the file differs");
  return 0;
}
