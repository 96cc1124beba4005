// Value options on the command line.
#include "host/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Turns argv into calls of the program's take callback and at most one file name, and parses
// numbers within a range. ReadCommandLine walks the arguments in order: FlagName gets the first
// try, then TakeValueOption splits off a value, advancing the shared index when the value is a
// separate argument. The walk ends at the first failure with options already taken left in force.
// The two Parse functions write *value only on success.
bool TakeValueOption(int argc, const char* const* argv, int* index, const ValueOption* options,
                     size_t optionCount, std::string* name, std::string* value, std::string* error) {
  const std::string arg = argv[*index];
  bool inlineValue = false;
  name->clear();
  value->clear();
  if (arg.compare(0, 2, "--") == 0) {
    size_t equals = arg.find('=');
    *name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    // An empty value still counts as given: "--name=" hands on "" and leaves the next argument
    // alone.
    if (equals != std::string::npos) {
      *value = arg.substr(equals + 1);
      inlineValue = true;
    }
  } else if (arg.size() == 2) {
    for (size_t k = 0; k < optionCount; k++)
      if (options[k].shortName == arg[1]) *name = options[k].longName;
  }
  bool known = false;
  for (size_t k = 0; k < optionCount; k++) known = known || *name == options[k].longName;
  if (!known) {
    *error = "unknown option " + arg + " (see --help)";
    return false;
  }
  if (!inlineValue) {
    // The next argument is taken whatever it starts with, so "--name -3" reads -3 as the value.
    if (*index + 1 >= argc) {
      *error = arg + " needs a value (see --help)";
      return false;
    }
    *value = argv[++*index];
  }
  return true;
}

static const char* FlagName(const CommandLineTable& table, const std::string& arg) {
  for (size_t k = 0; k < table.flagCount; k++) {
    const ValueOption& flag = table.flags[k];
    if (arg == std::string("--") + flag.longName ||
        (flag.shortName && arg.size() == 2 && arg[0] == '-' && arg[1] == flag.shortName))
      return flag.longName;
  }
  return nullptr;
}

bool ReadCommandLine(int argc, const char* const* argv, const CommandLineTable& table, TakeOption take,
                     void* program, std::string* file, std::string* error) {
  bool optionsEnded = false, fileGiven = false;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (fileGiven) {
        *error = std::string("one ") + table.fileWord + " at a time (got " + *file + " and " + arg + ")";
        return false;
      }
      *file = arg;
      fileGiven = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (const char* flag = FlagName(table, arg)) {
      if (!take(flag, std::string(), program, error)) return false;
      continue;
    }
    std::string name, value;
    // Leaves i on the value when that is a separate argument; the loop's i++ then steps past it.
    if (!TakeValueOption(argc, argv, &i, table.values, table.valueCount, &name, &value, error)) return false;
    if (!take(name, value, program, error)) return false;
  }
  return true;
}

bool ParseWholeNumber(const std::string& text, long low, long high, long* value) {
  // strtol sets errno on overflow but does not clear it, so an older error would refuse a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long parsed = strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

bool ParseRealNumber(const std::string& text, double low, double high, double* value) {
  errno = 0;
  char* end = nullptr;
  const double parsed = strtod(text.c_str(), &end);
  // strtod reads "inf" and "nan" without an error, and NaN would pass both range tests because its
  // comparisons are false; isfinite stops them.
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(parsed) || parsed < low ||
      parsed > high)
    return false;
  *value = parsed;
  return true;
}

std::string NumberText(double value) {
  char text[32];
  // Fifteen digits hide binary rounding: 0.1 prints as 0.1, where seventeen would give
  // 0.10000000000000001.
  snprintf(text, sizeof text, "%.15g", value);
  return text;
}
