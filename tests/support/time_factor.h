// VORTAFEN_TIME_FACTOR for test programs, as tests/support/time-factor.sh
// reads it for the scripts: a limit written for a quiet native machine is
// multiplied by it on a slow, busy or emulated one. Set by hand (or by the
// test that started this one), it wins; not a whole number from 1, it is 1
// (ctest refuses such a value before any test runs). Unset, it is chosen as
// the program starts from the one-minute load average over the cores, by
// the rule of time-factor.sh (1 below one runnable task per core, one more
// for each further task per core, at most 8), and exported, so that the
// programs and plug-ins the test starts wait by the same number: a hanging
// fixture slower than the test's limit must stay slower.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

// Under Wine there is no load average to read: the Windows tests get the
// factor from the environment (tools/windows-vm/boot, or the caller).
inline int MachineTimeFactor() {
#ifdef _WIN32
  return 1;
#else
  double load = 0;
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (!file) return 1;
  int read = std::fscanf(file, "%lf", &load);
  std::fclose(file);
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  if (read != 1 || cores <= 0) return 1;
  int factor = 1 + static_cast<int>(load / static_cast<double>(cores));
  return factor > 8 ? 8 : factor;
#endif
}

inline int ChooseTimeFactor() {
  const char* text = std::getenv("VORTAFEN_TIME_FACTOR");
  if (text && *text) {
    if (*text < '1' || *text > '9') return 1;
    char* end = nullptr;
    long factor = std::strtol(text, &end, 10);
    return *end == '\0' && factor >= 1 && factor <= 1000 ? int(factor) : 1;
  }
  int factor = MachineTimeFactor();
#ifndef _WIN32
  setenv("VORTAFEN_TIME_FACTOR", std::to_string(factor).c_str(), 1);
#endif
  return factor;
}

// Chosen once, before main, so that no child process can start first.
inline const int kTimeFactor = ChooseTimeFactor();

inline int TimeFactor() { return kTimeFactor; }
