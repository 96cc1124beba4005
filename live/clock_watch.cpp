// Telling a stuck pipeline clock from a running one.
#include "live/clock_watch.h"

bool ClockStandsStill(ClockWatch* watch, bool watching, uint64_t clockTime, int64_t nowUs) {
  if (!watching || !watch->started || clockTime != watch->lastClock) {
    watch->started = watching;
    watch->lastClock = clockTime;
    watch->stillSinceUs = nowUs;
    return false;
  }
  if (clockTime < kClockFarAheadNs || nowUs - watch->stillSinceUs < kClockStillLimitUs) return false;
  // Seen once: the next look counts a new second, so a rebuild that did not
  // take is tried again a second later, not at every look.
  watch->stillSinceUs = nowUs;
  return true;
}
