// Pieces of stamped audio against the run's count of samples.
#include "host/stream.h"

// Converts between a run's sample count and nanosecond stamps, and sorts arriving pieces and gaps
// by how far their stamps lie from the time the count predicts. PlacePiece and PlaceGap leave the
// run unchanged: they return a verdict and an amount of silence for the caller to act on.
void BeginStreamRun(StreamRun* run, uint64_t startNs, int sampleRate, int fpsNumerator, int fpsDenominator) {
  run->running = true;
  run->startNs = startNs;
  StartFrameClock(&run->clock, sampleRate, fpsNumerator, fpsDenominator);
}

// Times saturate rather than wrap: a stamp near the end of the 64-bit range
// stays the latest time there is.
static uint64_t AddTimes(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Rounds down. The product needs 128 bits: a sample number times kNanoseconds outgrows 64 bits
// after about 18.4 billion samples.
static uint64_t Scaled(uint64_t value, uint64_t multiplier, uint64_t divisor) {
  unsigned __int128 product = static_cast<unsigned __int128>(value) * multiplier / divisor;
  return product > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(product);
}

// Each stamp is worked out from the frame number, so rounding does not add up: at 30000/1001 fps
// frame 1 is at 33366666 ns and frame 3 at exactly 100100000 ns.
uint64_t RunFrameTime(const StreamRun* run, int64_t frame) {
  const FrameClock& clock = run->clock;
  return AddTimes(run->startNs, Scaled(static_cast<uint64_t>(frame),
                                       kNanoseconds * static_cast<uint64_t>(clock.fpsDenominator),
                                       static_cast<uint64_t>(clock.fpsNumerator)));
}

uint64_t RunSampleTime(const StreamRun* run, int64_t sample) {
  return AddTimes(run->startNs, Scaled(static_cast<uint64_t>(sample), kNanoseconds,
                                       static_cast<uint64_t>(run->clock.sampleRate)));
}

int64_t SamplesIn(uint64_t durationNs, int sampleRate) {
  // Counts half samples, then rounds. At 44100 Hz sample 1 is stamped 22675 ns, which is 1 half
  // sample rounded down, and (1 + 1) / 2 gives back 1.
  const uint64_t samples = Scaled(durationNs, 2 * static_cast<uint64_t>(sampleRate), kNanoseconds);
  return static_cast<int64_t>((samples + 1) / 2 > INT64_MAX ? INT64_MAX : (samples + 1) / 2);
}

PiecePlace PlacePiece(const StreamRun* run, bool hasTime, uint64_t timeNs, bool discontinuity,
                      int64_t* silence) {
  *silence = 0;
  if (!run->running) return kPieceStartsRun;
  if (!hasTime) return kPieceFollows;
  const uint64_t expected = RunSampleTime(run, run->clock.window.count);
  const int rate = run->clock.sampleRate;
  if (timeNs >= expected) {
    const uint64_t ahead = timeNs - expected;
    if (!discontinuity && ahead <= kStreamJitterNs) return kPieceFollows;
    const int64_t hole = SamplesIn(ahead, rate);
    // Even a marked discontinuity follows when it is less than half a sample off.
    if (hole == 0) return kPieceFollows;
    if (ahead > kLongestHoleNs) return kPieceRestartsRun;
    *silence = hole;
    return kPieceAfterHole;
  }
  const uint64_t behind = expected - timeNs;
  if (!discontinuity && behind <= kStreamJitterNs) return kPieceFollows;
  if (SamplesIn(behind, rate) == 0) return kPieceFollows;
  return kPieceRestartsRun;
}

GapPlace PlaceGap(const StreamRun* run, uint64_t timeNs, uint64_t durationNs, int sampleRate, int64_t* silence) {
  *silence = 0;
  const uint64_t endNs = AddTimes(timeNs, durationNs);
  if (!run->running) {
    if (durationNs > kLongestHoleNs) return kGapIgnored;
    *silence = SamplesIn(durationNs, sampleRate);
    return kGapStartsRun;
  }
  const uint64_t expected = RunSampleTime(run, run->clock.window.count);
  // Only the part past the count matters: with the count at 1.2 s, a gap from 1.0 s to 1.5 s
  // leaves 0.3 s of silence.
  if (endNs <= expected) return kGapIgnored;
  if (endNs - expected > kLongestHoleNs) return kGapEndsRun;
  *silence = SamplesIn(endNs - expected, run->clock.sampleRate);
  return *silence > 0 ? kGapSilence : kGapIgnored;
}
