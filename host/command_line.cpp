// Value options on the command line.
#include "host/command_line.h"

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
