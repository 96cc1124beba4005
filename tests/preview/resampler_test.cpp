// A change of rate keeps the length (the frames' clock), for rates of a few
// hertz too, where libswresample alone lets nothing out.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "preview/resampler.h"

namespace {

TEST(Resampler, KeepsTheLengthAndTheLevelAtAnyRate) {
  const struct {
    int channels, fromRate, toRate;
    long frames;  // fed in pieces of at most 1000
  } cases[] = {
      {1, 1, 7350, 3},        {1, 5, 7350, 20},      {2, 12345, 12000, 30000},
      {2, 48000, 44100, 7},   {1, 32000, 48000, 48000}, {3, 96000, 8000, 5000},
  };
  for (const auto& c : cases) {
    Resampler resampler;
    ASSERT_TRUE(OpenResampler(c.channels, c.fromRate, c.toRate, &resampler)) << c.fromRate;
    std::vector<float> in(1000 * static_cast<size_t>(c.channels), 0.5f), out;
    long total = 0;
    for (long done = 0; done < c.frames;) {
      long piece = std::min(1000L, c.frames - done);
      long got = Resample(&resampler, in.data(), piece, &out);
      ASSERT_GE(got, 0);
      total += got;
      done += piece;
    }
    total += FlushResampler(&resampler, &out);
    CloseResampler(&resampler);
    const long expected = std::lround(static_cast<double>(c.frames) * c.toRate / c.fromRate);
    EXPECT_EQ(total, expected) << c.fromRate << " -> " << c.toRate;
    ASSERT_EQ(out.size(), static_cast<size_t>(total) * c.channels);
    // A steady level stays that level in the middle (give or take the
    // ringing of a band-limited step, in a track of three samples).
    if (total > 8) EXPECT_NEAR(out[static_cast<size_t>(total / 2) * c.channels], 0.5f, 0.1f) << c.fromRate;
  }
}

TEST(Resampler, RefusesWhatCannotBeResampled) {
  Resampler resampler;
  EXPECT_FALSE(OpenResampler(0, 44100, 48000, &resampler));
  EXPECT_FALSE(OpenResampler(1, 0, 48000, &resampler));
  EXPECT_EQ(resampler.context, nullptr);
}

}  // namespace
