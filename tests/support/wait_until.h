// Waits for a condition in the native test programs, its limit scaled by
// VORTAFEN_TIME_FACTOR (tests/support/time_factor.h).
#pragma once
#include <chrono>
#include <thread>

#include "tests/support/time_factor.h"

// Waits until `done()` holds, looking every `everyMs`, and gives up once it
// has not within `seconds` scaled by TimeFactor(), by the clock: a count of
// tries would stretch with every slow try on a busy machine. The last look
// comes after the limit, so a slow look never loses the last word. (The
// scripts' wait_until in tests/support/time-factor.sh.)
template <typename Condition>
bool WaitUntil(double seconds, Condition done, int everyMs = 20) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds * TimeFactor()));
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
  }
}
