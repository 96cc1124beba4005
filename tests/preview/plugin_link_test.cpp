// A native plug-in's call that never returns does not hold its host: the
// link gives up at its time limit, or soon after its cancel flag is set, and
// says which call it was. The faulty plug-in of fixtures/hanging_plugin.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/link.h"
#include "tests/support/wait_until.h"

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
  const int limitMs = 300 * TimeFactor();
  link.replyTimeoutMs = limitMs;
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
  // Never before the limit; after it, only a bound for giving up: a link
  // that waited for the hung frame would never come back.
  EXPECT_GE(waited, limitMs / 1000.0);
  EXPECT_LT(waited, limitMs / 1000.0 + 10 * TimeFactor()) << "the limit was " << limitMs << " ms";
  EXPECT_NE(error.find(std::string(FAULTY_PLUGIN) + ": renderFrame did not return within"), std::string::npos)
      << error;
  EXPECT_TRUE(PluginCallLeftRunning());
  // Nothing more is asked of it, and closing does not wait for it (which
  // would be for ever: the bound only says when to give up).
  EXPECT_FALSE(RenderLinkFrame(&link, signals, &error));
  const double closing = Seconds();
  ClosePluginLink(&link);
  EXPECT_LT(Seconds() - closing, 10 * TimeFactor());
}

TEST(NativePluginLink, GivesUpOnAHungInitializeSoonAfterItsCancelFlag) {
  char mark[] = "/tmp/plugin-link-test-XXXXXX";
  ASSERT_TRUE(mkdtemp(mark));
  const std::string entered = std::string(mark) + "/entered";
  setenv("VORTAFEN_FAULT", "hang-initialize", 1);
  setenv("VORTAFEN_FAULT_MARK", entered.c_str(), 1);
  static volatile sig_atomic_t cancel = 0;
  PluginLink link;
  link.cancel = &cancel;
  // The user asks to stop once the plug-in hangs in Initialize.
  std::atomic<bool> hung{false};
  std::atomic<double> cancelledAt{0};
  std::thread user([&]() {
    hung = WaitUntil(20, [&]() { return access(entered.c_str(), F_OK) == 0; });
    cancelledAt = Seconds();
    cancel = 1;
  });
  std::string error;
  EXPECT_FALSE(OpenPluginLink(FAULTY_PLUGIN, "", &link, &error));
  const double returned = Seconds();
  user.join();
  EXPECT_TRUE(hung) << "Initialize was not entered within 20 s";
  EXPECT_EQ(error, "interrupted");
  EXPECT_GE(returned, cancelledAt.load()) << "it gave up before the cancel flag was set";
  // The link gives a call in progress 0.2 s once asked to stop; one that
  // waited for the hung call would never return (the bound says when to
  // give up on it).
  EXPECT_LT(returned - cancelledAt, 10 * TimeFactor()) << "after the cancel flag was set";
  ClosePluginLink(&link);
  unsetenv("VORTAFEN_FAULT_MARK");
  unlink(entered.c_str());
  rmdir(mark);
}

}  // namespace
