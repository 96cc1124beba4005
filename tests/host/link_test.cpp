// Each native link owns its module: a link to a file that another link
// holds loads a private copy, whose values start afresh and whose symbols
// bind to itself; copies never run out and leave nothing behind; and a link
// given up on gives back what it can. The recording plug-in logs every call
// in its own module, read through each link's handle.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "host/link.h"

namespace {

std::string CallsOf(void* library) {
  auto read = reinterpret_cast<const char* (*)()>(dlsym(library, "RecordedCalls"));
  return read ? read() : "(no log)";
}

FrameSignals Signals(uint8_t selector) {
  FrameSignals signals = {};
  signals.selector = selector;
  return signals;
}

int OpenFiles() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder)) count++;
    closedir(folder);
  }
  return count;
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; i++) all += text;
  return all;
}

TEST(PrivateCopy, EachLinkCallsOnlyItsOwnModule) {
  PluginLink links[3];
  std::string error;
  for (PluginLink& link : links) {
    ASSERT_TRUE(OpenPluginLink(FIXTURE_RECORDING, "", &link, &error)) << error;
    ASSERT_TRUE(StartPluginLink(&link, &error)) << error;
  }
  EXPECT_FALSE(links[0].privateCopy);
  EXPECT_TRUE(links[1].privateCopy);
  EXPECT_TRUE(links[2].privateCopy);
  // Link i draws i + 1 frames with input i % 2 + 1.
  for (int i = 0; i < 3; i++)
    for (int frame = 0; frame <= i; frame++)
      ASSERT_TRUE(RenderLinkFrame(&links[i], Signals(static_cast<uint8_t>(i % 2 + 1)), &error)) << error;
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(CallsOf(links[i].library),
              "Initialize createInstance " + Repeat("renderFrame(" + std::to_string(i % 2 + 1) + ") ", i + 1))
        << "link " << i;

  // Once the file's holder has closed, the next link takes the file itself,
  // loaded afresh, while the copies stay as they are.
  ClosePluginLink(&links[0]);
  PluginLink again;
  ASSERT_TRUE(OpenPluginLink(FIXTURE_RECORDING, "", &again, &error)) << error;
  EXPECT_FALSE(again.privateCopy);
  EXPECT_EQ(CallsOf(again.library), "Initialize ");
  EXPECT_EQ(CallsOf(links[2].library), "Initialize createInstance " + Repeat("renderFrame(1) ", 3));
  ClosePluginLink(&again);
  ClosePluginLink(&links[1]);
  ClosePluginLink(&links[2]);
}

// dlmopen's copies ran out after about twelve in a process's life.
TEST(PrivateCopy, NeverRunOutAndLeaveNoFileOpen) {
  PluginLink holder;
  std::string error;
  ASSERT_TRUE(OpenPluginLink(FIXTURE_RECORDING, "", &holder, &error)) << error;
  const int before = OpenFiles();
  std::unique_ptr<PluginLink> previous;
  for (int n = 1; n <= 500; n++) {
    std::unique_ptr<PluginLink> link(new PluginLink);
    ASSERT_TRUE(OpenPluginLink(FIXTURE_RECORDING, "", link.get(), &error)) << "copy " << n << ": " << error;
    ASSERT_TRUE(link->privateCopy);
    ASSERT_TRUE(StartPluginLink(link.get(), &error)) << error;
    ASSERT_TRUE(RenderLinkFrame(link.get(), Signals(1), &error)) << error;
    ASSERT_EQ(CallsOf(link->library), "Initialize createInstance renderFrame(1) ") << "copy " << n;
    if (previous) ClosePluginLink(previous.get());
    previous = std::move(link);
  }
  ClosePluginLink(previous.get());
  EXPECT_EQ(OpenFiles(), before);
  ClosePluginLink(&holder);
}

// A file of its own for each case (another inode), so that what one case
// leaves behind in its module cannot decide the next.
std::string OwnCopyOf(const char* fixture, const std::string& name) {
  char folder[] = "/tmp/link-test-XXXXXX";
  if (!mkdtemp(folder)) return "";
  const std::string path = std::string(folder) + "/" + name + ".so";
  std::ifstream from(fixture, std::ios::binary);
  std::ofstream(path, std::ios::binary) << from.rdbuf();
  return path;
}

struct Abandoned {
  const char* fault;      // VORTAFEN_FAULT of the hanging fixture
  bool inLoad;            // Initialize hangs, else the fifth frame
  bool nextIsCopy;        // what the next link of the file loads
};

class GivenUp : public testing::TestWithParam<Abandoned> {};

// A link given up on while loading gives its claim on the file back: no
// instance has drawn with that module. One given up on in a frame keeps it,
// since the module's values are in use by a call that may yet return, and
// later links load copies (which never run out).
TEST_P(GivenUp, TheNextLinkOfTheFileLoadsAndDraws) {
  const Abandoned& abandoned = GetParam();
  const std::string file = OwnCopyOf(FIXTURE_HANGING, abandoned.fault);
  ASSERT_NE(file, "");
  setenv("VORTAFEN_FAULT", abandoned.fault, 1);
  PluginLink hung;
  hung.replyTimeoutMs = 300;
  std::string error;
  if (abandoned.inLoad) {
    ASSERT_FALSE(OpenPluginLink(file, "", &hung, &error));
  } else {
    ASSERT_TRUE(OpenPluginLink(file, "", &hung, &error)) << error;
    ASSERT_TRUE(StartPluginLink(&hung, &error)) << error;
    for (int frame = 1; frame <= 4; frame++) ASSERT_TRUE(RenderLinkFrame(&hung, Signals(1), &error)) << error;
    ASSERT_FALSE(RenderLinkFrame(&hung, Signals(1), &error));
  }
  EXPECT_NE(error.find("did not return within"), std::string::npos) << error;
  ClosePluginLink(&hung);

  setenv("VORTAFEN_FAULT", "", 1);
  PluginLink next;
  ASSERT_TRUE(OpenPluginLink(file, "", &next, &error)) << error;
  EXPECT_EQ(next.privateCopy, abandoned.nextIsCopy);
  ASSERT_TRUE(StartPluginLink(&next, &error)) << error;
  for (int frame = 1; frame <= 6; frame++) ASSERT_TRUE(RenderLinkFrame(&next, Signals(1), &error)) << error;
  ClosePluginLink(&next);
  unsetenv("VORTAFEN_FAULT");
}

INSTANTIATE_TEST_SUITE_P(NativeLink, GivenUp,
                         testing::Values(Abandoned{"hang-initialize", true, false}, Abandoned{"hang", false, true}),
                         [](const testing::TestParamInfo<Abandoned>& info) {
                           return info.param.inLoad ? std::string("InLoad") : std::string("InAFrame");
                         });

}  // namespace
