// Value options on the command line.
#include "host/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

bool TakeValueOption(int argc, const char* const* argv, int* index, const ValueOption* options,
                     size_t optionCount, std::string* name, std::string* value, std::string* error) {
  const std::string arg = argv[*index];
  bool inlineValue = false;
  name->clear();
  value->clear();
  if (arg.compare(0, 2, "--") == 0) {
    size_t equals = arg.find('=');
    *name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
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
    if (*index + 1 >= argc) {
      *error = arg + " needs a value (see --help)";
      return false;
    }
    *value = argv[++*index];
  }
  return true;
}

bool ParseWholeNumber(const std::string& text, long low, long high, long* value) {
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
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(parsed) || parsed < low ||
      parsed > high)
    return false;
  *value = parsed;
  return true;
}

std::string NumberText(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.15g", value);
  return text;
}
