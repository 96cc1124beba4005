// The stream model every host shares: the mono mix, the frame clock, and the
// rules that place stamped pieces and gaps in a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "host/frame_clock.h"
#include "host/mixdown.h"
#include "host/stream.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// --- the mix ----------------------------------------------------------------

TEST(Mixdown, ANonFiniteSampleIsSilenceInEveryLayout) {
  // A non-finite sample counts as 0 yet still has its share in the mean: infinity and 0.5 give (0
  // + 0.5) / 2 = 0.25. In the last case the sum of 6.0e38 is too large for a float, so the mix may
  // not form it in one.
  struct Case { float left, right, mono; };
  for (Case c : {Case{0.5f, 0.25f, 0.375f}, Case{kInf, 0.5f, 0.25f}, Case{-kInf, -0.5f, -0.25f},
                 Case{kNaN, 0.5f, 0.25f}, Case{kNaN, kInf, 0.0f}, Case{3.0e38f, 3.0e38f, 3.0e38f}}) {
    const float interleaved[2] = {c.left, c.right};
    float mono = -1;
    MixInterleaved(interleaved, 1, 2, &mono);
    EXPECT_EQ(mono, c.mono) << c.left << " " << c.right;
    mono = -1;
    MixPlanar(interleaved, 1, 2, &mono);  // one frame: planar and interleaved are alike
    EXPECT_EQ(mono, c.mono) << c.left << " " << c.right;
    uint8_t bytes[8];
    memcpy(bytes, &c.left, 4);  // F32LE on the little-endian machines we build for
    memcpy(bytes + 4, &c.right, 4);
    mono = -1;
    // The byte version takes the channel count before the frame count, the other two after it.
    MixInterleavedBytes(bytes, kSamplesF32LE, 2, 1, &mono);
    EXPECT_EQ(mono, c.mono) << c.left << " " << c.right;
  }
}

// The three layouts of one stereo signal give the same bits: a host that
// gets planar channels (the page) makes the frames of one that gets them
// interleaved (the preview, the element).
TEST(Mixdown, PlanarInPlaceInterleavedAndBytesAgree) {
  const size_t frames = 1000;
  std::vector<float> interleaved(2 * frames), planar(2 * frames);
  std::vector<uint8_t> bytes(2 * frames * 2);
  for (size_t n = 0; n < frames; n++) {
    // The multipliers scatter the samples over the 16-bit range; n = 0 gives -32768 on the left
    // and 13 - 32768 = -32755 on the right.
    const int16_t left = static_cast<int16_t>((n * 7919) % 65536 - 32768);
    const int16_t right = static_cast<int16_t>((n * 104729 + 13) % 65536 - 32768);
    interleaved[2 * n] = planar[n] = static_cast<float>(left) / 32768.0f;
    interleaved[2 * n + 1] = planar[frames + n] = static_cast<float>(right) / 32768.0f;
    for (int c = 0; c < 2; c++) {
      const uint16_t word = static_cast<uint16_t>(c == 0 ? left : right);
      bytes[4 * n + 2 * c] = static_cast<uint8_t>(word & 0xFF);
      bytes[4 * n + 2 * c + 1] = static_cast<uint8_t>(word >> 8);
    }
  }
  std::vector<float> fromInterleaved(frames), fromBytes(frames);
  MixInterleaved(interleaved.data(), frames, 2, fromInterleaved.data());
  MixInterleavedBytes(bytes.data(), kSamplesS16LE, 2, frames, fromBytes.data());
  // The output overwrites the left channel, so sample n of both channels has to be read before
  // mono sample n is stored.
  MixPlanar(planar.data(), frames, 2, planar.data());  // in place, as the page mixes
  EXPECT_EQ(0, memcmp(fromInterleaved.data(), fromBytes.data(), frames * sizeof(float)));
  EXPECT_EQ(0, memcmp(fromInterleaved.data(), planar.data(), frames * sizeof(float)));
  EXPECT_EQ(fromBytes[0], static_cast<float>((-1.0 - 32755.0 / 32768) / 2));  // -32768 and -32755
}

// --- the frame clock ----------------------------------------------------------

TEST(FrameClock, CentresAndCountsAtWholeAndFractionalRates) {
  // The centre is frame * rate * denominator / numerator, rounded down: 3 * 44100 / 25 = 5292. The
  // frame count is rounded up: 7300 samples at 800 a frame give 9.125, hence 10. The last case has
  // a product near 2.1e20, beyond 64 bits, though its quotient fits; the exact quotient ends in
  // .4, which is dropped.
  struct Case { int rate, numerator, denominator; int64_t frame, centre, samples, frames; };
  for (Case c : {Case{44100, 25, 1, 3, 5292, 44100, 25},
                 Case{44100, 25, 1, 1, 1764, 44101, 26},          // one sample more: one frame more
                 Case{48000, 30000, 1001, 1000, 1601600, 48048, 30},  // NTSC: 1001 / 30000 s a frame
                 Case{8000, 10, 1, 9, 7200, 7300, 10},
                 Case{192000, 30000, 1001, int64_t(1) << 40, 7043911292184166, 0, 0}}) {  // past 2^63 in between
    EXPECT_EQ(CentreOfFrame(c.frame, c.rate, c.numerator, c.denominator), c.centre) << c.rate << " " << c.frame;
    EXPECT_EQ(FramesForSamples(c.samples, c.rate, c.numerator, c.denominator), c.frames) << c.samples;
  }
}

// Silence of any length goes through the clock a window at a time: the
// frames come out as from silence held in memory, with no buffer of its size.
TEST(FrameClock, SilenceIsFedInPiecesAndMatchesSamplesOfZero) {
  FrameClock fromSilence, fromZeros;
  StartFrameClock(&fromSilence, 8000, 10, 1);
  StartFrameClock(&fromZeros, 8000, 10, 1);
  const std::vector<float> zeros(20000, 0.0f);
  int64_t left = 20000;
  size_t used = 0;
  float a[kFftSize], b[kFftSize];
  int frames = 0;
  for (;;) {
    // Frames that are due are taken before more is fed, and both clocks must come due at the same
    // point, or the comparison ends here.
    while (NextFrameReady(&fromSilence)) {
      ASSERT_TRUE(NextFrameReady(&fromZeros));
      TakeFrameWindow(&fromSilence, a);
      TakeFrameWindow(&fromZeros, b);
      EXPECT_EQ(0, memcmp(a, b, sizeof a));
      frames++;
    }
    // The test for the end comes after the frames are taken, so that those made due by the last
    // feed still count.
    if (left == 0) break;
    const int64_t took = FeedSilence(&fromSilence, left);
    EXPECT_LE(took, kFftSize) << "one window's worth at most before the next frame is due";
    left -= took;
    used += FeedFrameClock(&fromZeros, zeros.data() + used, zeros.size() - used);
  }
  EXPECT_EQ(fromSilence.window.count, 20000);
  EXPECT_EQ(frames, 25);  // 800 n + 512 <= 20000: n = 0 to 24
}

// --- stamped pieces -------------------------------------------------------------

const uint64_t kMs = 1000000;

// A run at 8000 Hz, 10 fps, from 1 s, that has counted 8000 samples: the next
// piece is due at 2 s.
StreamRun RunAtTwoSeconds() {
  StreamRun run;
  BeginStreamRun(&run, 1000 * kMs, 8000, 10, 1);
  std::vector<float> audio(8000, 0.25f);
  size_t used = 0;
  float window[kFftSize];
  while (used < audio.size()) {
    while (NextFrameReady(&run.clock)) TakeFrameWindow(&run.clock, window);
    // The feed may take fewer samples than offered, so the loop moves on by what it returns.
    used += FeedFrameClock(&run.clock, audio.data() + used, audio.size() - used);
  }
  return run;
}

TEST(StreamRun, FramesAndSamplesAreStampedFromTheRunsStart) {
  StreamRun run;
  BeginStreamRun(&run, 1000 * kMs, 48000, 30000, 1001);
  EXPECT_EQ(RunFrameTime(&run, 0), 1000 * kMs);
  // 30 * 1001 / 30000 s is exactly 1.001 s, so the fractional rate leaves no rounding here.
  EXPECT_EQ(RunFrameTime(&run, 30), 1000 * kMs + 1001 * kMs);
  EXPECT_EQ(RunSampleTime(&run, 48000), 2000 * kMs);
  // Frame 1000 at 25 fps lies 40 s after a start that has 1 ns left before the largest value.
  BeginStreamRun(&run, UINT64_MAX - 1, 48000, 25, 1);
  EXPECT_EQ(RunFrameTime(&run, 1000), UINT64_MAX) << "saturates, never wraps to the past";
}

TEST(StreamRun, APieceFollowsIsAfterAHoleOrRestartsByItsStamp) {
  // The stamp is compared with the 2 s at which the next piece is due. An unflagged piece 30 ms
  // off still follows; with the discontinuity flag the same 30 ms late become 0.030 * 8000 = 240
  // samples of silence. Half a sample is 62.5 microseconds at 8000 Hz, so a flagged piece 50
  // microseconds late passes. A hole of 5 s is still filled, 5.001 s restarts the run, and a piece
  // without a stamp follows even when flagged.
  struct Case { const char* what; bool hasTime; uint64_t time; bool discontinuity; PiecePlace place; int64_t silence; };
  for (Case c : {Case{"on time", true, 2000 * kMs, false, kPieceFollows, 0},
                 Case{"unstamped", false, 0, true, kPieceFollows, 0},
                 Case{"jitter late", true, 2030 * kMs, false, kPieceFollows, 0},
                 Case{"jitter early", true, 1970 * kMs, false, kPieceFollows, 0},
                 Case{"a discontinuity 30 ms late", true, 2030 * kMs, true, kPieceAfterHole, 240},
                 Case{"a discontinuity within half a sample", true, 2000 * kMs + 50000, true, kPieceFollows, 0},
                 Case{"a 300 ms hole", true, 2300 * kMs, false, kPieceAfterHole, 2400},
                 Case{"a 5 s hole", true, 7000 * kMs, false, kPieceAfterHole, 40000},
                 Case{"a hole past 5 s", true, 7001 * kMs, false, kPieceRestartsRun, 0},
                 Case{"a jump back", true, 1500 * kMs, false, kPieceRestartsRun, 0},
                 Case{"a discontinuity 30 ms early", true, 1970 * kMs, true, kPieceRestartsRun, 0},
                 Case{"the end of time", true, UINT64_MAX, true, kPieceRestartsRun, 0}}) {
    const StreamRun run = RunAtTwoSeconds();
    // Starting from -1 shows that the function itself writes 0 where no silence is due.
    int64_t silence = -1;
    EXPECT_EQ(PlacePiece(&run, c.hasTime, c.time, c.discontinuity, &silence), c.place) << c.what;
    EXPECT_EQ(silence, c.silence) << c.what;
  }
  StreamRun none = {};
  int64_t silence = -1;
  EXPECT_EQ(PlacePiece(&none, true, 5000 * kMs, false, &silence), kPieceStartsRun);
}

TEST(StreamRun, AGapIsSilenceUpToItsEndOrEndsTheRun) {
  // Silence runs from the run's count to the gap's end, not for the gap's length: a gap from 2.5 s
  // to 3 s gives 1 s, or 8000 samples, since the hole before it is filled too. One that ends at
  // 1.5 s lies behind the count and is ignored. In the last case time plus duration does not fit
  // in 64 bits and must still end the run.
  struct Case { const char* what; uint64_t time, duration; GapPlace place; int64_t silence; };
  for (Case c : {Case{"500 ms from the count", 2000 * kMs, 500 * kMs, kGapSilence, 4000},
                 Case{"after a hole of its own", 2500 * kMs, 500 * kMs, kGapSilence, 8000},
                 Case{"already covered", 1000 * kMs, 500 * kMs, kGapIgnored, 0},
                 Case{"ten minutes", 2000 * kMs, 600000 * kMs, kGapEndsRun, 0},
                 Case{"1e18 ns", 2000 * kMs, 1000000000000000000ull, kGapEndsRun, 0},
                 Case{"to the end of time", UINT64_MAX - 5, UINT64_MAX, kGapEndsRun, 0}}) {
    const StreamRun run = RunAtTwoSeconds();
    int64_t silence = -1;
    EXPECT_EQ(PlaceGap(&run, c.time, c.duration, 8000, &silence), c.place) << c.what;
    EXPECT_EQ(silence, c.silence) << c.what;
  }
  // A zeroed run has no rate of its own, so the rate argument turns 250 ms into 2000 samples.
  StreamRun none = {};
  int64_t silence = -1;
  EXPECT_EQ(PlaceGap(&none, 0, 250 * kMs, 8000, &silence), kGapStartsRun);
  EXPECT_EQ(silence, 2000);
  EXPECT_EQ(PlaceGap(&none, 0, 1000000000000000000ull, 8000, &silence), kGapIgnored) << "no run of 31 years";
}

}  // namespace
