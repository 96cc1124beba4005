// The window's title and the order in which `i` walks the inputs.
#pragma once
#include <string>
#include <vector>

// "<effect name> - <input name>", e.g. "Sound Reactive Mind Blurring - sample signal".
std::string WindowTitle(const std::string& effectName, const std::string& inputName);

// The input after `current` in the table, starting over after the last.
int NextInputIndex(int current, int count);

// The 0-based place of the input `wanted` names (the full name or its first
// word, any case, as --input takes it), or -1.
int FindInputIndex(const std::vector<std::string>& names, const std::string& wanted);
