// The window's decisions: where the picture goes, what each key does, the
// title, the input order, the gain and delay steps, and what --stats counts.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "host/settings.h"
#include "live/dials.h"
#include "live/frame_stats.h"
#include "live/keys.h"
#include "live/picture_fit.h"
#include "live/screen_awake.h"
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

TEST(ActionForKey, EachKeyAndItsShiftedFormDoTheSameButUpAndDown) {
  struct Case {
    unsigned key;
    bool shift;
    KeyAction action;
  };
  const Case cases[] = {
      {GDK_KEY_f, false, kKeyFullscreen},     {GDK_KEY_F, true, kKeyFullscreen},
      {GDK_KEY_F11, false, kKeyFullscreen},   {GDK_KEY_i, false, kKeyNextInput},
      {GDK_KEY_Tab, false, kKeyNextInput},    {GDK_KEY_ISO_Left_Tab, true, kKeyNextInput},
      {GDK_KEY_space, false, kKeyPause},      {GDK_KEY_space, true, kKeyPause},
      {GDK_KEY_Left, false, kKeyBack},        {GDK_KEY_Right, true, kKeyForward},
      {GDK_KEY_Up, false, kKeyGainUp},        {GDK_KEY_Down, false, kKeyGainDown},
      {GDK_KEY_KP_Up, false, kKeyGainUp},     {GDK_KEY_KP_Down, false, kKeyGainDown},
      {GDK_KEY_Up, true, kKeyDelayUp},        {GDK_KEY_Down, true, kKeyDelayDown},
      {GDK_KEY_q, false, kKeyQuit},           {GDK_KEY_Escape, false, kKeyQuit},
      {GDK_KEY_Q, true, kKeyQuit},            {GDK_KEY_a, false, kKeyNone},
      {GDK_KEY_Return, false, kKeyNone},      {GDK_KEY_F10, false, kKeyNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ActionForKey(c.key, c.shift), c.action) << (c.shift ? "Shift+" : "") << gdk_keyval_name(c.key);
}

TEST(Inputs, IWalksTheTableRoundAndFindsInputsAsInputDoes) {
  EXPECT_EQ(NextInputIndex(0, 2), 1);
  EXPECT_EQ(NextInputIndex(1, 2), 0);
  EXPECT_EQ(NextInputIndex(0, 1), 0);
  const std::vector<std::string> names = {"sample signal", "spectre signal"};
  EXPECT_EQ(FindInputIndex(names, "SPECTRE"), 1);
  EXPECT_EQ(FindInputIndex(names, "sample signal"), 0);
  EXPECT_EQ(FindInputIndex(names, "signal"), -1);
}

TEST(WindowTitle, NamesEffectAndInputThenWhatWasChangedFromTheNeutral) {
  struct Case {
    double gain;
    int delayMs;
    const char* followed;
    const char* title;
  };
  const Case cases[] = {
      {1, 0, "", "Vortafen - spectre signal"},
      {1.189207115002721, 0, "", "Vortafen - spectre signal - gain 1.19"},
      {4, 120, "", "Vortafen - spectre signal - gain 4 - delay 120 ms"},
      {1, 2000, "", "Vortafen - spectre signal - delay 2000 ms"},
      {0.01, 0, "", "Vortafen - spectre signal - gain 0.01"},
      {1000, 0, "", "Vortafen - spectre signal - gain 1000"},  // not "1e+03"
      {0.9999, 0, "", "Vortafen - spectre signal"},            // what reads as 1 is not shown
      {2, 10, "Monitor of Headphones", "Vortafen - spectre signal - gain 2 - delay 10 ms - Monitor of Headphones"},
  };
  for (const Case& c : cases) {
    TitleState state;
    state.effectName = "Vortafen";
    state.inputName = "spectre signal";
    state.gain = c.gain;
    state.delayMs = c.delayMs;
    state.followedSource = c.followed;
    EXPECT_EQ(WindowTitle(state), c.title);
  }
  EXPECT_EQ(GainText(0.011892), "0.0119");
  EXPECT_EQ(GainText(168.17928), "168");
}

TEST(GainDial, QuarterOctaveStepsFromTheStartWithinTheSharedRange) {
  GainDial dial;
  dial.start = 3;
  for (int i = 0; i < 4; i++) EXPECT_TRUE(TurnGain(&dial, 1));
  EXPECT_EQ(DialedGain(dial), 6.0);  // four steps up: exactly twice
  EXPECT_TRUE(TurnGain(&dial, -1));
  EXPECT_NEAR(DialedGain(dial), 6.0 / 1.189207115002721, 1e-12);
  for (int i = 0; i < 3; i++) TurnGain(&dial, -1);
  EXPECT_EQ(DialedGain(dial), 3.0);  // back where --gain started it, to the bit

  // At an end the key does nothing, and the way back starts at once.
  GainDial top;
  top.start = 900;
  EXPECT_TRUE(TurnGain(&top, 1));
  EXPECT_EQ(DialedGain(top), kMaxGain);  // 1070 held at 1000
  EXPECT_FALSE(TurnGain(&top, 1));
  EXPECT_EQ(DialedGain(top), kMaxGain);
  EXPECT_TRUE(TurnGain(&top, -1));
  EXPECT_EQ(DialedGain(top), 900.0);
  GainDial bottom;
  bottom.start = kMinGain;
  EXPECT_FALSE(TurnGain(&bottom, -1));
  EXPECT_EQ(DialedGain(bottom), kMinGain);
  EXPECT_TRUE(TurnGain(&bottom, 1));
  EXPECT_GT(DialedGain(bottom), kMinGain);
}

TEST(Delay, TenMillisecondStepsHeldWithinZeroAndTwoSeconds) {
  struct Case {
    int from, direction, to;
  };
  const Case cases[] = {{0, 1, 10}, {120, -1, 110}, {0, -1, 0}, {5, -1, 0}, {2000, 1, 2000}, {1995, 1, 2000}};
  for (const Case& c : cases) EXPECT_EQ(SteppedDelay(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

// Full screen on and off, pause, the end: each cookie the screensaver gives
// is given back once, however the answers and the changes cross.
TEST(AwakeState, EveryCookieIsGivenBackOnceWhateverTheOrder) {
  AwakeState state;
  EXPECT_EQ(WantAwake(&state, false), kCallNothing);  // a window: nothing to hold
  EXPECT_EQ(WantAwake(&state, true), kCallInhibit);   // full screen
  EXPECT_EQ(WantAwake(&state, true), kCallNothing);   // asked already
  EXPECT_EQ(InhibitAnswered(&state, true, 7), kCallNothing);
  EXPECT_TRUE(state.held);
  EXPECT_EQ(WantAwake(&state, true), kCallNothing);   // held already
  EXPECT_EQ(WantAwake(&state, false), kCallUnInhibit);  // paused
  EXPECT_EQ(state.cookie, 7u);
  EXPECT_FALSE(state.held);
  EXPECT_EQ(WantAwake(&state, false), kCallNothing);  // given back already

  // Full screen left before the cookie came: it is given back as it comes.
  EXPECT_EQ(WantAwake(&state, true), kCallInhibit);
  EXPECT_EQ(WantAwake(&state, false), kCallNothing);
  EXPECT_EQ(InhibitAnswered(&state, true, 8), kCallUnInhibit);
  EXPECT_EQ(state.cookie, 8u);
  EXPECT_FALSE(state.held);

  // Off and on again before the answer: the one cookie is kept.
  EXPECT_EQ(WantAwake(&state, true), kCallInhibit);
  EXPECT_EQ(WantAwake(&state, false), kCallNothing);
  EXPECT_EQ(WantAwake(&state, true), kCallNothing);
  EXPECT_EQ(InhibitAnswered(&state, true, 9), kCallNothing);
  EXPECT_TRUE(state.held);

  // No screensaver on the bus: nothing held, and the next change asks again.
  AwakeState lone;
  EXPECT_EQ(WantAwake(&lone, true), kCallInhibit);
  EXPECT_EQ(InhibitAnswered(&lone, false, 0), kCallNothing);
  EXPECT_FALSE(lone.held);
  EXPECT_EQ(WantAwake(&lone, false), kCallNothing);
  EXPECT_EQ(WantAwake(&lone, true), kCallInhibit);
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

// A frame whose time is unknown (at a --loop seam) was still shown: it
// counts, but the mean and the worst are over the timed ones alone.
TEST(FrameStats, AFrameWithoutATimeCountsAsShownButNotInTheLag) {
  FrameStats stats;
  stats.periodNs = 40000000;
  RecordUntimedFrame(&stats);
  EXPECT_EQ(FrameStatsReport(stats),
            "frames shown: 1\nframes late (over 40.0 ms): 0\nframes dropped: 0\n"
            "audio to frame: no frame with a known time\n");
  RecordShownFrame(&stats, 10000000, 0);
  RecordUntimedFrame(&stats);
  RecordShownFrame(&stats, 30000000, 0);
  EXPECT_EQ(FrameStatsReport(stats),
            "frames shown: 4\nframes late (over 40.0 ms): 0\nframes dropped: 0\n"
            "audio to frame: mean 20.0 ms, worst 30.0 ms\n");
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
