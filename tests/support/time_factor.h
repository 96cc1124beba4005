// VORTAFEN_TIME_FACTOR for test programs, as tests/support/time-factor.sh
// reads it for the scripts: a limit written for a quiet native machine is
// multiplied by it on a slow or emulated one. Unset, empty or not a whole
// number from 1, it is 1 (ctest refuses such a value before any test runs).
#pragma once
#include <cstdlib>

inline int TimeFactor() {
  const char* text = std::getenv("VORTAFEN_TIME_FACTOR");
  if (!text || *text < '1' || *text > '9') return 1;
  char* end = nullptr;
  long factor = std::strtol(text, &end, 10);
  return *end == '\0' && factor >= 1 && factor <= 1000 ? int(factor) : 1;
}
