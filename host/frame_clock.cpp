// Frame numbers and centres of a streamed track.
#include "host/frame_clock.h"

// 128-bit products: frame * rate * denominator passes 2^63 for long streams
// at high rates with NTSC-style denominators.
int64_t CentreOfFrame(int64_t frame, int sampleRate, int fpsNumerator, int fpsDenominator) {
  __int128 scaled = static_cast<__int128>(frame) * sampleRate * fpsDenominator;
  // Working from the frame number, not from a running sum, keeps rounding from adding up: at 44100
  // Hz and 30000/1001 fps frame 1 falls at 1471.47, cut to 1471, while frame 30000 falls exactly
  // on 44144100.
  return static_cast<int64_t>(scaled / fpsNumerator);
}

int64_t FramesForSamples(int64_t samples, int sampleRate, int fpsNumerator, int fpsDenominator) {
  __int128 perFrame = static_cast<__int128>(sampleRate) * fpsDenominator;
  __int128 scaled = static_cast<__int128>(samples) * fpsNumerator;
  // Adding perFrame - 1 rounds up, and 0 samples still give 0 frames. At 48000 Hz and 30/1 fps,
  // 1600 samples make 1 frame and 1601 make 2, since frame 1 is centred on sample 1600.
  return static_cast<int64_t>((scaled + perFrame - 1) / perFrame);
}

void StartFrameClock(FrameClock* clock, int sampleRate, int fpsNumerator, int fpsDenominator) {
  clock->sampleRate = sampleRate;
  clock->fpsNumerator = fpsNumerator;
  clock->fpsDenominator = fpsDenominator;
  clock->nextFrame = 0;
  ResetSampleWindow(&clock->window);
}

int64_t FrameCentre(const FrameClock* clock, int64_t frame) {
  return CentreOfFrame(frame, clock->sampleRate, clock->fpsNumerator, clock->fpsDenominator);
}

size_t FeedFrameClock(FrameClock* clock, const float* samples, size_t count) {
  // The limit follows nextFrame, so it stays put until TakeFrameWindow moves the clock on.
  return AppendSamples(&clock->window, samples, count, WindowEnd(FrameCentre(clock, clock->nextFrame)));
}

int64_t FeedSilence(FrameClock* clock, int64_t count) {
  static const float kSilence[kFftSize] = {};
  int64_t taken = 0;
  while (taken < count) {
    const int64_t left = count - taken;
    const size_t piece = static_cast<size_t>(left < int64_t{kFftSize} ? left : int64_t{kFftSize});
    const size_t took = FeedFrameClock(clock, kSilence, piece);
    taken += static_cast<int64_t>(took);
    // Going on would loop forever, since nothing more is taken until TakeFrameWindow runs; the
    // caller feeds the remainder after that.
    if (took < piece) break;  // the next frame is due first
  }
  return taken;
}

bool NextFrameReady(const FrameClock* clock) {
  return clock->window.count >= WindowEnd(FrameCentre(clock, clock->nextFrame));
}

void TakeFrameWindow(FrameClock* clock, float* window) {
  CopyWindow(&clock->window, FrameCentre(clock, clock->nextFrame), window);
  clock->nextFrame++;
}

int64_t FramesAtEnd(const FrameClock* clock) {
  return FramesForSamples(clock->window.count, clock->sampleRate, clock->fpsNumerator, clock->fpsDenominator);
}
