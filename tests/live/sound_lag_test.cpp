// The sound's lag behind the clock, from when its buffers reach the sink.
#include <gtest/gtest.h>

#include <vector>

#include "live/sound_lag.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kStep = 20 * kMs;
constexpr int64_t kBufferNs = 23 * kMs;  // 1024 samples at 44.1 kHz

// Feeds arrivals a buffer apart from `fromNs` for `spanNs`, each `lateNs`
// after its time; returns the running times at which the lag changed.
std::vector<int64_t> Arrive(SoundLag* lag, int64_t fromNs, int64_t spanNs, int64_t lateNs) {
  std::vector<int64_t> changes;
  for (int64_t at = fromNs; at < fromNs + spanNs; at += kBufferNs)
    if (NoteSoundArrival(lag, at, lateNs, kStep)) changes.push_back(at);
  return changes;
}

TEST(SoundLag, SoundInTimeOrWithinAStepGivesNoLag) {
  // The server's buffer filled at the start, then arrivals as far ahead of
  // their time as it holds, or later by less than a step (a slow thread):
  // the picture keeps to the clock.
  for (int64_t buffer : {200 * kMs, 110 * kMs, 0 * kMs}) {
    for (int64_t slower : {0 * kMs, 15 * kMs}) {
      SoundLag lag;
      EXPECT_FALSE(NoteSoundArrival(&lag, 0, -buffer, kStep));
      EXPECT_TRUE(Arrive(&lag, kBufferNs, 5000 * kMs, -buffer + slower).empty()) << buffer / kMs << " ms";
      EXPECT_EQ(lag.appliedNs, 0) << buffer / kMs << " ms";
    }
  }
}

TEST(SoundLag, AStalledOutputIsWaitedForOnceItHasLastedAWindow) {
  SoundLag lag;
  EXPECT_TRUE(Arrive(&lag, 0, 1000 * kMs, -110 * kMs).empty());
  // The output took nothing for 1.2 s: from then on every buffer comes
  // 1.09 s after its time (the stall less the buffer the server holds).
  const std::vector<int64_t> changes = Arrive(&lag, 2200 * kMs, 3000 * kMs, 1090 * kMs);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_GE(changes[0], 2200 * kMs + kSoundLagWindowNs * 9 / 10);
  EXPECT_LE(changes[0], 2200 * kMs + kSoundLagWindowNs + kBufferNs);
  EXPECT_EQ(lag.appliedNs, 1200 * kMs);
}

TEST(SoundLag, OneLateArrivalAmongTimelyOnesIsNotALag) {
  SoundLag lag;
  Arrive(&lag, 0, 1000 * kMs, -100 * kMs);
  EXPECT_FALSE(NoteSoundArrival(&lag, 1000 * kMs, 400 * kMs, kStep));
  EXPECT_TRUE(Arrive(&lag, 1000 * kMs + kBufferNs, 2000 * kMs, -100 * kMs).empty());
  EXPECT_EQ(lag.appliedNs, 0);
}

TEST(SoundLag, AfterASeekTheLagGoesAtTheFirstTimelyArrival) {
  SoundLag lag;
  Arrive(&lag, 0, 1000 * kMs, -100 * kMs);
  Arrive(&lag, 1000 * kMs, 1000 * kMs, 500 * kMs);
  ASSERT_EQ(lag.appliedNs, 600 * kMs);
  ForgetSoundArrivals(&lag);
  EXPECT_TRUE(NoteSoundArrival(&lag, 2100 * kMs, -150 * kMs, kStep));
  EXPECT_EQ(lag.appliedNs, 0);
}

TEST(SoundLag, ALagThatGrowsOrShrinksIsFollowedInSteps) {
  SoundLag lag;
  Arrive(&lag, 0, 1000 * kMs, -100 * kMs);
  Arrive(&lag, 1000 * kMs, 2000 * kMs, 200 * kMs);
  ASSERT_EQ(lag.appliedNs, 300 * kMs);
  Arrive(&lag, 3000 * kMs, 2000 * kMs, 400 * kMs);   // a second stall
  EXPECT_EQ(lag.appliedNs, 500 * kMs);
  Arrive(&lag, 5000 * kMs, 2000 * kMs, 410 * kMs);   // less than a step more
  EXPECT_EQ(lag.appliedNs, 500 * kMs);
  Arrive(&lag, 7000 * kMs, 2000 * kMs, 100 * kMs);   // caught up in part
  EXPECT_EQ(lag.appliedNs, 200 * kMs);
}

}  // namespace
