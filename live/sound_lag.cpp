#include "live/sound_lag.h"

#include <algorithm>

bool NoteSoundArrival(SoundLag* lag, int64_t atNs, int64_t lateNs, int64_t stepNs) {
  if (!lag->started || lateNs < lag->earliestNs) lag->earliestNs = lateNs;
  lag->started = true;
  lag->recent.push_back({atNs, lateNs});
  while (lag->recent.front().atNs < atNs - kSoundLagWindowNs) lag->recent.pop_front();
  int64_t least = lateNs;
  for (const SoundLag::Arrival& arrival : lag->recent) least = std::min(least, arrival.lateNs);
  least = std::max<int64_t>(least - lag->earliestNs, 0);
  // A lag grows only once it has lasted a whole window (a window that has
  // just begun could still hold an early arrival to come); it shrinks at
  // once, as after a seek, where the sound starts over in time.
  const bool windowFull = atNs - lag->recent.front().atNs >= kSoundLagWindowNs * 9 / 10;
  const bool grows = windowFull && least - lag->appliedNs >= stepNs;
  const bool shrinks = lag->appliedNs - least >= stepNs;
  if (!grows && !shrinks) return false;
  lag->appliedNs = least;
  return true;
}

void ForgetSoundArrivals(SoundLag* lag) {
  lag->recent.clear();
  lag->started = false;
}
