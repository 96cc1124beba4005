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

// A clock that does not move for this long while playing is stuck: a sound
// card's clock moves every few milliseconds, and one second leaves room for
// a busy machine whose main loop comes late.
constexpr int64_t kClockStillLimitUs = 1000000;

// One look, from the main loop. `watching`: the pipeline is PLAYING with no
// state change, seek or rebuild on its way and not paused by the user (a
// look that is not watching forgets what it saw). True once the clock has
// shown the same time for kClockStillLimitUs of looks that were all watching.
bool ClockStandsStill(ClockWatch* watch, bool watching, uint64_t clockTime, int64_t nowUs);
