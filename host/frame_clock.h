// The video frames of a stream of audio, numbered and centred one way for
// every host:
//   frame n is centred on stream sample n * rate / fps (integer division of
//   exact products), and its window of kFftSize samples is complete once the
//   stream has reached WindowEnd(centre);
//   a stream that ends after `count` samples has ceil(count * fps / rate)
//   frames, and the frames past its last sample see silence there.
// The frame rate is a fraction, fpsNumerator / fpsDenominator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/analysis.h"

// The centre of frame `frame`, and the frame count of a stream of `samples`.
int64_t CentreOfFrame(int64_t frame, int sampleRate, int fpsNumerator, int fpsDenominator);
int64_t FramesForSamples(int64_t samples, int sampleRate, int fpsNumerator, int fpsDenominator);

// A stream that arrives a piece at a time, holding no more than one window.
struct FrameClock {
  int sampleRate;
  int fpsNumerator, fpsDenominator;
  int64_t nextFrame;    // the first frame not handed out yet
  SampleWindow window;  // the newest samples; window.count counts from the stream's start
};

// A stream that has not begun: frame 0 next, no samples.
void StartFrameClock(FrameClock* clock, int sampleRate, int fpsNumerator, int fpsDenominator);

int64_t FrameCentre(const FrameClock* clock, int64_t frame);

// Appends samples, but none past the window of the next frame, which must be
// taken first. Returns how many it took (0 while the next frame is ready).
size_t FeedFrameClock(FrameClock* clock, const float* samples, size_t count);

// The same for `count` samples of silence, without any buffer for them: a
// hole of any length costs no memory.
int64_t FeedSilence(FrameClock* clock, int64_t count);

// Whether the next frame's window is complete.
bool NextFrameReady(const FrameClock* clock);

// The next frame's window, as AnalyzeWindow takes it; the clock moves on.
// Also right for a frame whose window is not complete when the stream has
// ended: the missing samples read as silence.
void TakeFrameWindow(FrameClock* clock, float* window);

// How many frames the stream has if it ends after the samples fed so far.
int64_t FramesAtEnd(const FrameClock* clock);
