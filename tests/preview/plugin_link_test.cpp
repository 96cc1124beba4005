// A native plug-in's call that never returns does not hold its host: the
// link gives up at its time limit, or soon after its cancel flag is set, and
// says which call it was. The faulty plug-in of fixtures/hanging_plugin.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <thread>

#include "host/link.h"

namespace {

double Seconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The library stays loaded once a call is left in it, and counts its frames
// for the whole process: one test of each kind of hang.
TEST(NativePluginLink, GivesUpOnAFrameThatNeverReturnsAtTheTimeLimit) {
  setenv("VORTAFEN_FAULT", "hang", 1);
  PluginLink link;
  link.replyTimeoutMs = 300;
  std::string error;
  ASSERT_TRUE(OpenPluginLink(FAULTY_PLUGIN, "", &link, &error)) << error;
  ASSERT_TRUE(StartPluginLink(&link, &error)) << error;
  FrameSignals signals = {};
  signals.selector = 1;
  for (int frame = 1; frame <= 4; frame++) ASSERT_TRUE(RenderLinkFrame(&link, signals, &error)) << error;
  EXPECT_FALSE(PluginCallLeftRunning());
  const double start = Seconds();
  EXPECT_FALSE(RenderLinkFrame(&link, signals, &error));
  const double waited = Seconds() - start;
  EXPECT_GE(waited, 0.3);
  EXPECT_LT(waited, 1.5);
  EXPECT_NE(error.find(std::string(FAULTY_PLUGIN) + ": renderFrame did not return within"), std::string::npos)
      << error;
  EXPECT_TRUE(PluginCallLeftRunning());
  // Nothing more is asked of it, and closing does not wait for it.
  EXPECT_FALSE(RenderLinkFrame(&link, signals, &error));
  const double closing = Seconds();
  ClosePluginLink(&link);
  EXPECT_LT(Seconds() - closing, 0.5);
}

TEST(NativePluginLink, GivesUpOnAHungInitializeSoonAfterItsCancelFlag) {
  setenv("VORTAFEN_FAULT", "hang-initialize", 1);
  static volatile sig_atomic_t cancel = 0;
  PluginLink link;
  link.cancel = &cancel;
  std::thread user([]() {
    struct timespec pause = {0, 200 * 1000000};
    nanosleep(&pause, nullptr);
    cancel = 1;
  });
  const double start = Seconds();
  std::string error;
  EXPECT_FALSE(OpenPluginLink(FAULTY_PLUGIN, "", &link, &error));
  const double waited = Seconds() - start;
  user.join();
  EXPECT_EQ(error, "interrupted");
  EXPECT_GE(waited, 0.2);
  EXPECT_LT(waited, 1.0) << "the cancel flag was set after 0.2 s";
  ClosePluginLink(&link);
}

}  // namespace
