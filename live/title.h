// The window's title and the order in which `i` walks the inputs.
#pragma once
#include <string>
#include <vector>

// What the title tells: always the effect and its input; the gain and the
// delay when they are not the neutral 1 and 0 (they were asked for, by an
// option or a key); and the source listened to once it has followed a new
// default output, so that the change is seen where the picture is.
struct TitleState {
  std::string effectName;
  std::string inputName;
  double gain = 1;
  int delayMs = 0;
  std::string followedSource;  // empty: not followed yet
};

// "<effect name> - <input name>", e.g. "Sound Reactive Mind Blurring - sample signal",
// then " - gain 1.19", " - delay 120 ms" and " - <source>" as they apply.
std::string WindowTitle(const TitleState& state);

// The gain as the title writes it: three significant digits, no exponent
// ("0.0119", "1.19", "1", "168", "1000").
std::string GainText(double gain);

// The input after `current` in the table, starting over after the last.
int NextInputIndex(int current, int count);

// The 0-based place of the input `wanted` names (the full name or its first
// word, any case, as --input takes it), or -1.
int FindInputIndex(const std::vector<std::string>& names, const std::string& wanted);
