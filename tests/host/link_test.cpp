// Each native link owns its module: a link to a file that another link
// holds loads a private copy, whose values start afresh and whose symbols
// bind to itself; copies never run out and leave nothing behind; and a link
// given up on gives back what it held: its claim on the file at once when
// the load hung, everything (module, claim, thread) once the call returns. The recording plug-in logs every call
// in its own module, read through each link's handle.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/link.h"
#include "host/loaded_module.h"
#include "host/plugin_copy.h"
#include "tests/support/wait_until.h"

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

// The file as a package upgrade or a rebuild installs it: written beside,
// then renamed over the old one, which keeps its inode for whoever has it.
void ReplaceByRename(const char* fixture, const std::string& path) {
  {
    std::ifstream from(fixture, std::ios::binary);
    std::ofstream(path + ".new", std::ios::binary) << from.rdbuf();
  }
  ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

// dlopen knows a loaded module by its path before it looks at the file: the
// old file's module, still drawing for its link, must not be handed to a
// link of the new file, which would then call into the same module.
TEST(PrivateCopy, AFileReplacedByARenameIsLoadedAfresh) {
  const std::string file = OwnCopyOf(FIXTURE_RECORDING, "replaced");
  ASSERT_NE(file, "");
  PluginLink first, second;
  std::string error;
  ASSERT_TRUE(OpenPluginLink(file, "", &first, &error)) << error;
  ASSERT_TRUE(StartPluginLink(&first, &error)) << error;
  ASSERT_TRUE(RenderLinkFrame(&first, Signals(2), &error)) << error;
  ReplaceByRename(FIXTURE_RECORDING, file);
  ASSERT_TRUE(OpenPluginLink(file, "", &second, &error)) << error;
  ASSERT_TRUE(StartPluginLink(&second, &error)) << error;
  ASSERT_TRUE(RenderLinkFrame(&second, Signals(1), &error)) << error;
  ASSERT_TRUE(RenderLinkFrame(&first, Signals(2), &error)) << error;
  EXPECT_NE(first.library, second.library);
  EXPECT_TRUE(second.privateCopy);
  EXPECT_EQ(CallsOf(first.library), "Initialize createInstance renderFrame(2) renderFrame(2) ");
  EXPECT_EQ(CallsOf(second.library), "Initialize createInstance renderFrame(1) ");

  // Once the old file's module is gone, the path names none, and the next
  // link takes the new file itself: the copy claimed nothing.
  ClosePluginLink(&first);
  PluginLink third;
  ASSERT_TRUE(OpenPluginLink(file, "", &third, &error)) << error;
  EXPECT_FALSE(third.privateCopy);
  EXPECT_EQ(CallsOf(third.library), "Initialize ");
  ClosePluginLink(&third);
  ClosePluginLink(&second);
}

// Another library of the process that loads a module from a descriptor and
// closes the descriptor leaves the module named /proc/self/fd/N, and dlopen
// hands that module to anyone who asks for the name. A copy later given such
// a number must load itself, not the foreign module.
TEST(PrivateCopy, AForeignModuleLeftUnderADescriptorNameIsNotTaken) {
  PluginLink holder, copied;
  std::string error;
  ASSERT_TRUE(OpenPluginLink(FIXTURE_RECORDING, "", &holder, &error)) << error;
  // The foreign module (the hanging fixture, which records nothing) under the
  // lowest free numbers, more of them than a link opens before its copy.
  std::vector<int> numbers = {open(FIXTURE_HANGING, O_RDONLY)};
  ASSERT_GE(numbers[0], 0);
  for (int i = 0; i < 8; i++) numbers.push_back(dup(numbers[0]));
  std::vector<void*> foreign;
  for (int number : numbers) {
    foreign.push_back(dlopen(("/proc/self/fd/" + std::to_string(number)).c_str(), RTLD_NOW | RTLD_LOCAL));
    ASSERT_NE(foreign.back(), nullptr) << dlerror();
  }
  for (int number : numbers) close(number);

  ASSERT_TRUE(OpenPluginLink(FIXTURE_RECORDING, "", &copied, &error)) << error;
  EXPECT_TRUE(copied.privateCopy);
  ASSERT_TRUE(StartPluginLink(&copied, &error)) << error;
  ASSERT_TRUE(RenderLinkFrame(&copied, Signals(1), &error)) << error;
  EXPECT_NE(copied.library, foreign[0]);
  EXPECT_EQ(CallsOf(copied.library), "Initialize createInstance renderFrame(1) ");
  ClosePluginLink(&copied);
  ClosePluginLink(&holder);
  for (void* library : foreign) dlclose(library);
}

// A copy that no place can hold says what each place said.
TEST(PrivateCopy, ItsErrorNamesEveryPlaceTried) {
  const char* before = getenv("TMPDIR");
  const std::string saved = before ? before : "";
  setenv("TMPDIR", "/nonexistent-vortafen-folder", 1);
  PluginCopy copy;
  std::string error;
  // Not a shared object: the check of every copy refuses it, wherever made.
  const bool loaded = LoadPluginCopy(FIXTURE_NOT_A_LIBRARY, -1, &copy, &error);
  if (before) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  ASSERT_FALSE(loaded);
  for (const char* place : {"in a memfd: cannot copy", "in /nonexistent-vortafen-folder: No such file",
                            "in /tmp: cannot copy"})
    EXPECT_NE(error.find(place), std::string::npos) << place << " in: " << error;
}

TEST(LoadedModule, AMapsLineNamesTheFileAtAnAddress) {
  const std::string line = "7f12a000-7f12c000 r-xp 00002000 fe:01 247134    /usr/lib/libx.so (deleted)";
  MappedFile file;
  ASSERT_TRUE(MapsLineHolds(line, 0x7f12a000, &file));
  EXPECT_EQ(file.device, uint64_t(0xfe) << 32 | 1);
  EXPECT_EQ(file.inode, 247134u);
  ASSERT_TRUE(MapsLineHolds(line, 0x7f12bfff, &file));
  EXPECT_FALSE(MapsLineHolds(line, 0x7f12c000, &file)) << "the end is outside";
  EXPECT_FALSE(MapsLineHolds(line, 0x7f129fff, &file));
  EXPECT_FALSE(MapsLineHolds("7f12a000-7f12c000 rw-p 00000000 00:00 0 ", 0x7f12b000, &file)) << "anonymous";
  EXPECT_FALSE(MapsLineHolds("/a continued path", 0, &file));
}

TEST(LoadedModule, TellsAModuleFromAnotherFile) {
  void* library = dlopen(FIXTURE_RECORDING, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const int same = open(FIXTURE_RECORDING, O_RDONLY | O_CLOEXEC);
  const int other = open(FIXTURE_HANGING, O_RDONLY | O_CLOEXEC);
  EXPECT_TRUE(ModuleIsFile(library, same));
  EXPECT_FALSE(ModuleIsFile(library, other));
  close(same);
  close(other);
  dlclose(library);
}

struct Abandoned {
  const char* name;
  const char* fault;  // VORTAFEN_FAULT of the hanging fixture
  bool inLoad;        // in Initialize, else in the fifth frame
  bool returns;       // the call comes back later (slow), else never (hung)
  bool nextIsCopy;    // what the next link of the file loads
};

const size_t kStride = 320 * 4 + 16;
const size_t kRowsBytes = kStride * 200;
const size_t kImageBytes = 320 * 4 * 200;
const uint8_t kUnwritten = 0xAB;

// How many bytes of `rows` a copy of the (black) image wrote.
size_t Written(const std::vector<uint8_t>& rows) {
  size_t written = 0;
  for (uint8_t byte : rows) written += byte != kUnwritten;
  return written;
}

void PrintTo(const Abandoned& abandoned, std::ostream* out) { *out << abandoned.name; }

class GivenUp : public testing::TestWithParam<Abandoned> {};

int Threads() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/task")) {
    while (struct dirent* entry = readdir(folder)) count += entry->d_name[0] != '.';
    closedir(folder);
  }
  return count;
}

bool Loaded(const std::string& file) {
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

// A link given up on while loading gives its claim on the file back at once:
// no instance has drawn with that module. One given up on in a frame keeps
// it while the call runs, since the module's values are in use, and later
// links load copies (which never run out). A call that comes back after all
// ends its thread, unloads the module and gives the claim back.
TEST_P(GivenUp, WhatItHeldIsGivenBackAndTheNextLinkDraws) {
  const Abandoned& abandoned = GetParam();
  const std::string file = OwnCopyOf(FIXTURE_HANGING, abandoned.fault);
  ASSERT_NE(file, "");
  const int threadsBefore = Threads();
  setenv("VORTAFEN_FAULT", abandoned.fault, 1);
  std::vector<uint8_t> lateRows(kRowsBytes, kUnwritten);
  PluginLink given;
  given.replyTimeoutMs = 300 * TimeFactor();
  std::string error;
  if (abandoned.inLoad) {
    ASSERT_FALSE(OpenPluginLink(file, "", &given, &error));
  } else {
    ASSERT_TRUE(OpenPluginLink(file, "", &given, &error)) << error;
    ASSERT_TRUE(StartPluginLink(&given, &error)) << error;
    // The frames' images go into a host's rows, wider than the image; the
    // fixture draws nothing, so the image is black.
    for (int frame = 1; frame <= 4; frame++) {
      std::vector<uint8_t> rows(kRowsBytes, kUnwritten);
      ASSERT_TRUE(RenderLinkFrame(&given, Signals(1), &error, ImageRows{rows.data(), kStride})) << error;
      EXPECT_EQ(Written(rows), kImageBytes) << "frame " << frame;
    }
    ASSERT_FALSE(RenderLinkFrame(&given, Signals(1), &error, ImageRows{lateRows.data(), kStride}));
  }
  EXPECT_NE(error.find("did not return within"), std::string::npos) << error;
  EXPECT_FALSE(RenderLinkFrame(&given, Signals(1), &error));
  ClosePluginLink(&given);
  setenv("VORTAFEN_FAULT", "", 1);

  if (abandoned.returns) {
    // The call comes back after 2 s (scaled); its thread then ends the plug-in.
    WaitUntil(30, [&]() { return !Loaded(file) && Threads() <= threadsBefore; }, 50);
    EXPECT_FALSE(Loaded(file)) << "the module stayed after its call came back";
    EXPECT_EQ(Threads(), threadsBefore) << "the link's thread did not end";
  }
  // The host took its rows back when it gave the frame up (a GstBuffer
  // goes back to its pool): a call that came back later wrote nothing there.
  EXPECT_EQ(Written(lateRows), 0u);
  PluginLink next;
  ASSERT_TRUE(OpenPluginLink(file, "", &next, &error)) << error;
  EXPECT_EQ(next.privateCopy, abandoned.nextIsCopy);
  ASSERT_TRUE(StartPluginLink(&next, &error)) << error;
  for (int frame = 1; frame <= 6; frame++) ASSERT_TRUE(RenderLinkFrame(&next, Signals(1), &error)) << error;
  ClosePluginLink(&next);
  unsetenv("VORTAFEN_FAULT");
}

INSTANTIATE_TEST_SUITE_P(
    NativeLink, GivenUp,
    testing::Values(Abandoned{"HungLoad", "hang-initialize", true, false, false},
                    Abandoned{"HungFrame", "hang", false, false, true},
                    Abandoned{"SlowLoad", "slow-initialize", true, true, false},
                    Abandoned{"SlowFrame", "slow", false, true, false}),
    [](const testing::TestParamInfo<Abandoned>& info) { return std::string(info.param.name); });

}  // namespace
