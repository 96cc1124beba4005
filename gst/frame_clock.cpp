// Frame numbers and centres of a streamed track.
#include "gst/frame_clock.h"

// Cuts a sample stream into windows for numbered video frames. Feeding, the ready test and taking
// all work on the same next frame, so a window is taken once ready, before feeding towards the
// following one.
void StartFrameClock(FrameClock* clock, int sampleRate, int fpsNumerator, int fpsDenominator) {
  clock->sampleRate = sampleRate;
  clock->fpsNumerator = fpsNumerator;
  clock->fpsDenominator = fpsDenominator;
  clock->nextFrame = 0;
  ResetSampleWindow(&clock->window);
}

// 128-bit products: frame * rate * denominator passes 2^63 for long streams
// at high rates with NTSC-style denominators.
int64_t FrameCentre(const FrameClock* clock, int64_t frame) {
  // Computed from the frame number each time, so rounding never accumulates: frame 1 at 44100 Hz
  // and 30000/1001 gives 1471.
  __int128 scaled = static_cast<__int128>(frame) * clock->sampleRate * clock->fpsDenominator;
  return static_cast<int64_t>(scaled / clock->fpsNumerator);
}

size_t FeedFrameClock(FrameClock* clock, const float* samples, size_t count) {
  return AppendSamples(&clock->window, samples, count, WindowEnd(FrameCentre(clock, clock->nextFrame)));
}

bool NextFrameReady(const FrameClock* clock) {
  return clock->window.count >= WindowEnd(FrameCentre(clock, clock->nextFrame));
}

void TakeFrameWindow(FrameClock* clock, float* window) {
  CopyWindow(&clock->window, FrameCentre(clock, clock->nextFrame), window);
  // Moves the target of later feeding and ready tests.
  clock->nextFrame++;
}

int64_t FramesAtEnd(const FrameClock* clock) {
  __int128 perFrame = static_cast<__int128>(clock->sampleRate) * clock->fpsDenominator;
  __int128 scaled = static_cast<__int128>(clock->window.count) * clock->fpsNumerator;
  // Rounds up, counting frames centred before the end: at 48000 Hz and 25/1, 1920 samples give 1,
  // 1921 give 2.
  return static_cast<int64_t>((scaled + perFrame - 1) / perFrame);
}
