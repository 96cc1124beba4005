// What our command-line programs share of their options: a value option is
// given as "--name=value", "--name value" or, where it has a short name,
// "-x value"; a flag as "--name" or "-x"; anything else that does not start
// with "-" (or all that follows "--", or "-" itself) names the one file.
#pragma once
#include <cstddef>
#include <string>

struct ValueOption {
  const char* longName;
  char shortName;  // 0: none
};

// A program's options, for ReadCommandLine.
struct CommandLineTable {
  const ValueOption* values;
  size_t valueCount;
  const ValueOption* flags;
  size_t flagCount;
  const char* fileWord;  // what the one file is, for "one audio file at a time"
};

// Takes one option by its long name: `value` is empty for a flag. False, with
// a one-line reason in *error, for a value the program refuses.
typedef bool (*TakeOption)(const std::string& name, const std::string& value, void* program,
                           std::string* error);

// Walks argv past the program's name: each option goes to `take`, the one
// file to *file (left as it is when there is none). False, with a one-line
// reason, for an unknown option, a missing value, a value `take` refuses or a
// second file.
bool ReadCommandLine(int argc, const char* const* argv, const CommandLineTable& table, TakeOption take,
                     void* program, std::string* file, std::string* error);

// Reads the value option at argv[*index] and moves *index past its value.
// False, with a one-line message that ends "(see --help)", for an option not
// in `options` or one whose value is missing.
bool TakeValueOption(int argc, const char* const* argv, int* index, const ValueOption* options,
                     size_t optionCount, std::string* name, std::string* value, std::string* error);

// A value in low..high: a whole number in decimal, or a finite real number as
// strtod reads it. False for anything else, trailing text included.
bool ParseWholeNumber(const std::string& text, long low, long high, long* value);
bool ParseRealNumber(const std::string& text, double low, double high, double* value);

// A range's end as messages print it: "0.01", "1000", "120".
std::string NumberText(double value);
