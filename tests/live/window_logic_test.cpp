// The window's decisions: where the picture goes, what each key does, the
// title and the input order, and what --stats counts.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "live/frame_stats.h"
#include "live/keys.h"
#include "live/picture_fit.h"
#include "live/title.h"

namespace {

TEST(FitPicture, KeepsTheAspectAndCentresTheRest) {
  struct Case {
    int width, height;
    PictureFit expected;
  };
  const Case cases[] = {
      {960, 600, {3.0, 0, 0, 960, 600}},        // the first size: exactly 3x
      {1280, 1024, {4.0, 0, 112, 1280, 800}},   // a 5:4 screen: bands above and below
      {1920, 1080, {5.4, 96, 0, 1728, 1080}},   // 16:9: bands left and right
      {321, 200, {1.0, 0, 0, 320, 200}},        // one column spare stays at the right
      {100, 1000, {0.3125, 0, 468, 100, 63}},   // narrower than the image
      {0, 600, {0, 0, 0, 0, 0}},                // not laid out yet
  };
  for (const Case& c : cases) {
    PictureFit fit = FitPicture(c.width, c.height);
    EXPECT_DOUBLE_EQ(fit.scale, c.expected.scale) << c.width << "x" << c.height;
    EXPECT_EQ(fit.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(fit.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(fit.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(fit.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST(ActionForKey, EachKeyAndItsShiftedFormDoTheSame) {
  struct Case {
    unsigned key;
    KeyAction action;
  };
  const Case cases[] = {
      {GDK_KEY_f, kKeyFullscreen}, {GDK_KEY_F, kKeyFullscreen},       {GDK_KEY_F11, kKeyFullscreen},
      {GDK_KEY_i, kKeyNextInput},  {GDK_KEY_Tab, kKeyNextInput},      {GDK_KEY_ISO_Left_Tab, kKeyNextInput},
      {GDK_KEY_space, kKeyPause},  {GDK_KEY_Left, kKeyBack},          {GDK_KEY_Right, kKeyForward},
      {GDK_KEY_q, kKeyQuit},       {GDK_KEY_Escape, kKeyQuit},        {GDK_KEY_Q, kKeyQuit},
      {GDK_KEY_a, kKeyNone},       {GDK_KEY_Return, kKeyNone},        {GDK_KEY_F10, kKeyNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ActionForKey(c.key), c.action) << gdk_keyval_name(c.key);
}

TEST(Inputs, TitleNamesEffectAndInputAndIWalksTheTableRound) {
  EXPECT_EQ(WindowTitle("Vortafen", "spectre signal"), "Vortafen - spectre signal");
  EXPECT_EQ(NextInputIndex(0, 2), 1);
  EXPECT_EQ(NextInputIndex(1, 2), 0);
  EXPECT_EQ(NextInputIndex(0, 1), 0);
  const std::vector<std::string> names = {"sample signal", "spectre signal"};
  EXPECT_EQ(FindInputIndex(names, "SPECTRE"), 1);
  EXPECT_EQ(FindInputIndex(names, "sample signal"), 0);
  EXPECT_EQ(FindInputIndex(names, "signal"), -1);
}

TEST(FrameStats, LateMeansAPeriodAfterTheFramesTimeAndDropsAddUp) {
  FrameStats stats;
  stats.periodNs = 40000000;  // 25 fps
  RecordShownFrame(&stats, 2000000, 0);
  RecordShownFrame(&stats, 40000000, 0);   // exactly one period: not late
  RecordShownFrame(&stats, 41000000, 0);   // late
  RecordShownFrame(&stats, 60000000, 30000000);  // listening: 30 ms of latency were meant
  RecordShownFrame(&stats, -3000000, 0);   // early
  RecordDroppedFrames(&stats, 2);
  RecordDroppedFrames(&stats, 1);
  EXPECT_EQ(stats.shown, 5);
  EXPECT_EQ(stats.late, 1);
  EXPECT_EQ(stats.dropped, 3);
  EXPECT_EQ(stats.worstLagNs, 60000000);
  EXPECT_EQ(FrameStatsReport(stats),
            "frames shown: 5\nframes late (over 40.0 ms): 1\nframes dropped: 3\n"
            "audio to frame: mean 28.0 ms, worst 60.0 ms\n");
}

TEST(FrameStats, AllEarlyFramesGiveANegativeWorst) {
  FrameStats stats;
  stats.periodNs = 16666666;
  RecordShownFrame(&stats, -5000000, 0);
  RecordShownFrame(&stats, -2000000, 0);
  EXPECT_EQ(stats.worstLagNs, -2000000);
  EXPECT_EQ(FrameStatsReport(FrameStats()),
            "frames shown: 0\nframes late (over 0.0 ms): 0\nframes dropped: 0\naudio to frame: no frame shown\n");
}

}  // namespace
