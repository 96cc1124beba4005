#include "live/dials.h"

#include <algorithm>
#include <cmath>

#include "host/settings.h"

double DialedGain(const GainDial& dial) {
  // exp2 of a whole number of octaves is exact, so every fourth step is the
  // start times a power of two, to the bit.
  const double gain = dial.start * std::exp2(static_cast<double>(dial.steps) / kGainStepsPerDoubling);
  return std::min(std::max(gain, kMinGain), kMaxGain);
}

bool TurnGain(GainDial* dial, int direction) {
  const double now = DialedGain(*dial);
  if ((direction > 0 && now >= kMaxGain) || (direction < 0 && now <= kMinGain)) return false;
  dial->steps += direction > 0 ? 1 : -1;
  return true;
}

int SteppedDelay(int delayMs, int direction) {
  return std::min(std::max(delayMs + (direction > 0 ? kDelayStepMs : -kDelayStepMs), 0), kMaxDelayMs);
}
