// How far a file's sound has fallen behind the pipeline clock, told without
// PulseAudio's stream time (docs/live.md, Clock).
//
// The sound is written unsynced, as fast as the server takes it: each write
// blocks while the server's buffer is full. So a buffer of sound reaches the
// sink at the earliest when the server has taken what came before, and in
// the steady state a buffer's arrival runs ahead of its time on the clock by
// the server's buffer. When the server stops taking sound for a while (an
// output waking from suspend, a Bluetooth link, an underrun), the sound is
// heard that much later from then on, and the arrivals say so: they come
// after their time. The picture then waits as long, as --delay would make it
// wait; were it shown on the clock, it would run ahead of its sound, and once
// the decoder is held back by the sound, its frames would come too late to
// be shown at all.
//
// Arrivals run ahead of their time by the server's buffer, whose size only
// the server knows; but right after a start or a flush that buffer is
// filled as fast as the sound comes, so the earliest arrival since then
// tells it. The lag is how much later than that the arrivals come now: the
// least lateness within a window (a hiccup of the writing thread comes late
// once, a stalled output makes every arrival late), less the earliest.
#pragma once
#include <cstdint>
#include <deque>

struct SoundLag {
  struct Arrival {
    int64_t atNs;    // running time when the buffer reached the sink
    int64_t lateNs;  // how long after its own running time it came (negative: before)
  };
  std::deque<Arrival> recent;  // the window, oldest first
  bool started = false;        // an arrival since the start or the last flush
  int64_t earliestNs = 0;      // the least lateness since then
  int64_t appliedNs = 0;       // the lag the picture waits for now
};

// The span of arrivals over which the least lateness is taken.
constexpr int64_t kSoundLagWindowNs = 500000000;

// Notes one buffer's arrival `atNs`, `lateNs` after its running time. True
// when the lag the picture should wait for has moved by `stepNs` or more
// since it was last applied; then `appliedNs` holds the new lag.
bool NoteSoundArrival(SoundLag* lag, int64_t atNs, int64_t lateNs, int64_t stepNs);

// After a flush the server's buffer is emptied and the sound starts over in
// time: what came before says nothing. The applied lag is kept until
// arrivals tell otherwise.
void ForgetSoundArrivals(SoundLag* lag);
