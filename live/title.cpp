/*
 * Composes the title text and finds inputs by place, keeping no state between calls.
 */
#include "live/title.h"

#include <cstdio>

#include "host/session.h"

std::string GainText(double gain) {
  char text[32];
  // 1234 gives "1234", where %.3g would give "1.23e+03".
  if (gain >= 100)
    snprintf(text, sizeof text, "%.0f", gain);
  else
    snprintf(text, sizeof text, "%.3g", gain);
  return text;
}

std::string WindowTitle(const TitleState& state) {
  std::string title = state.effectName + " - " + state.inputName;
  // The texts are compared, so a gain of 1.001, written "1", adds nothing.
  if (GainText(state.gain) != "1") title += " - gain " + GainText(state.gain);
  if (state.delayMs != 0) title += " - delay " + std::to_string(state.delayMs) + " ms";
  if (!state.followedSource.empty()) title += " - " + state.followedSource;
  return title;
}

// Of 3 inputs, 2 leads back to 0.
int NextInputIndex(int current, int count) { return count <= 0 ? 0 : (current + 1) % count; }

int FindInputIndex(const std::vector<std::string>& names, const std::string& wanted) {
  std::vector<const char*> table;
  for (const std::string& name : names) table.push_back(name.c_str());
  // Selectors count from 1, so 0 becomes -1.
  return FindInputSelector(table.data(), static_cast<int>(table.size()), wanted.c_str()) - 1;
}
