// What our command-line programs share of their options: a value option is
// given as "--name=value", "--name value" or, where it has a short name,
// "-x value".
#pragma once
#include <cstddef>
#include <string>

struct ValueOption {
  const char* longName;
  char shortName;  // 0: none
};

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
