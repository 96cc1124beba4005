// Whether the pipeline clock has stood still for too long while the file
// plays. On a resume of the sound stream (a flushing seek, the end of a
// pause) PulseAudio's client library 16.1 can hand out a time centuries
// ahead, which the sound sink's clock keeps for good: the clock then stands
// still at that time, the frames' sink waits for ever and the picture stops.
// The program rebuilds the sound's clock when this says so (docs/live.md).
#pragma once
#include <cstdint>

struct ClockWatch {
  bool started = false;
  uint64_t lastClock = 0;     // the clock's time at the last look
  int64_t stillSinceUs = 0;   // monotonic time since which it has not moved
};

// A clock that does not move for this long while playing, at a time no
// sound stream reaches, is stuck. A sound card's clock moves every few
// milliseconds; it can stand for a second or two when the sound runs dry
// (seen at the start over of a short file with --loop on a busy machine),
// and then it comes back by itself at a sane time.
constexpr int64_t kClockStillLimitUs = 1000000;
// The times the library hands out on the race are some hundreds of
// thousands to millions of hours (3359875 h, 4882767 h seen); a stream's
// clock starts at 0 and would need to play for over a year to get here.
// The sink's clock never goes back, so after a rebuild it runs on from that
// time: a short stall then costs one more rebuild, not a stuck picture.
constexpr uint64_t kClockFarAheadNs = 10000ull * 3600 * 1000000000;

// One look, from the main loop. `watching`: the pipeline is PLAYING with no
// state change, seek or rebuild on its way and not paused by the user (a
// look that is not watching forgets what it saw). True once the clock has
// shown the same time, kClockFarAheadNs or later, for kClockStillLimitUs of
// looks that were all watching.
bool ClockStandsStill(ClockWatch* watch, bool watching, uint64_t clockTime, int64_t nowUs);
