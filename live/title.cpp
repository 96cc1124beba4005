#include "live/title.h"

#include "host/session.h"

std::string WindowTitle(const std::string& effectName, const std::string& inputName) {
  return effectName + " - " + inputName;
}

int NextInputIndex(int current, int count) { return count <= 0 ? 0 : (current + 1) % count; }

int FindInputIndex(const std::vector<std::string>& names, const std::string& wanted) {
  std::vector<const char*> table;
  for (const std::string& name : names) table.push_back(name.c_str());
  return FindInputSelector(table.data(), static_cast<int>(table.size()), wanted.c_str()) - 1;
}
