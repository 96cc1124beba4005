// Audio that arrives in stamped pieces (buffers, gaps) and the frames it
// makes: the rules every streaming host follows for time.
//
// A run is audio whose samples are counted without a break from its first
// one; frame n of a run is centred on its sample n * rate / fps (see
// frame_clock.h) and is stamped n / fps after the run's start. The stamps of
// the pieces keep the count honest:
//   - a piece stamped where the count puts it (within kStreamJitterNs, or
//     exactly when the piece is marked as a discontinuity) simply follows;
//   - a piece stamped later, up to kLongestHoleNs later, comes after a hole:
//     the hole is silence, fed in bounded pieces, so the frames in it are
//     rendered and the piece's own frames are on time;
//   - a piece stamped later than that, or earlier than the count, ends the
//     run (its last frames rendered with silence past its end) and starts a
//     new run at its own time: the clock is re-anchored to the buffer;
//   - a gap (a stretch that says it has no sound) is a hole that ends where
//     the gap does; one that reaches past kLongestHoleNs ends the run, and
//     the next piece starts a new one.
// Pieces without a stamp follow.
#pragma once
#include <cstdint>

#include "host/frame_clock.h"

constexpr uint64_t kNanoseconds = 1000000000;
// Sources stamp their pieces to the nearest sample, and live ones with some
// jitter; GStreamer's audio sinks forgive 40 ms before they resynchronise,
// and so do we.
constexpr uint64_t kStreamJitterNs = 40 * kNanoseconds / 1000;
// Longer than this, silence is not worth rendering frame by frame: the
// picture has faded to its trails well before.
constexpr uint64_t kLongestHoleNs = 5 * kNanoseconds;

struct StreamRun {
  bool running;      // a run has begun
  uint64_t startNs;  // the time of its first sample
  FrameClock clock;  // its samples and frames
};

// A run of audio at `sampleRate`, its frames at fpsNumerator / fpsDenominator,
// beginning at `startNs`.
void BeginStreamRun(StreamRun* run, uint64_t startNs, int sampleRate, int fpsNumerator, int fpsDenominator);

// The time of the run's frame `frame`, and of its sample `sample`.
uint64_t RunFrameTime(const StreamRun* run, int64_t frame);
uint64_t RunSampleTime(const StreamRun* run, int64_t sample);

enum PiecePlace {
  kPieceFollows,      // the piece's samples go on from the count
  kPieceStartsRun,    // no run yet: one begins at the piece's time
  kPieceAfterHole,    // *silence samples of silence first, then the piece
  kPieceRestartsRun,  // the run ends; a new one begins at the piece's time
};

// Where a piece stamped `timeNs` (hasTime false: unstamped) goes.
PiecePlace PlacePiece(const StreamRun* run, bool hasTime, uint64_t timeNs, bool discontinuity,
                      int64_t* silence);

enum GapPlace {
  kGapIgnored,    // nothing to do: the gap is already covered, or no run and too long to start one
  kGapStartsRun,  // no run yet: one begins at the gap's time with *silence samples
  kGapSilence,    // *silence samples of silence
  kGapEndsRun,    // the run ends; the next piece starts a new one
};

// Where a gap from `timeNs` lasting `durationNs` goes.
GapPlace PlaceGap(const StreamRun* run, uint64_t timeNs, uint64_t durationNs, int sampleRate, int64_t* silence);

// Whole samples in `durationNs` at `sampleRate`, rounded to the nearest.
int64_t SamplesIn(uint64_t durationNs, int sampleRate);
