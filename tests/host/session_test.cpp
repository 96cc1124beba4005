// The host side of the boundary: calling order, the record it hands over,
// the choice of input by name, and the plug-ins it must refuse.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/session.h"
#include "host/link.h"

namespace {

// The recording fixture, held open by the test itself so that its record
// outlives the host's dlclose.
struct Recorder {
  // The loader keeps a single copy of a library and counts its opens, so while this handle is held
  // the host's own dlclose cannot unload the variables that Calls reads.
  void* library = dlopen(FIXTURE_RECORDING, RTLD_NOW);
  std::string Calls() {
    // Without the symbol the answer is "?", which matches none of the expected texts, so the
    // comparison fails instead of calling through a null pointer.
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(library, "RecordedCalls"));
    return calls ? calls() : "?";
  }
  void Clear() {
    auto clear = reinterpret_cast<void (*)()>(dlsym(library, "ClearRecordedCalls"));
    if (clear) clear();
  }
  ~Recorder() {
    if (library) dlclose(library);
  }
};

// One fill value gives three different bytes at known places: with fill 44, sample[0] is 44,
// sample[255] is 45 and spectre[64] is 46. A swapped array or a shifted offset therefore changes
// what the tests read back.
FrameSignals SignalsFor(uint8_t selector, uint8_t fill) {
  FrameSignals signals;
  signals.selector = selector;
  memset(signals.sample, fill, sizeof signals.sample);
  memset(signals.spectre, fill, sizeof signals.spectre);
  signals.sample[255] = static_cast<uint8_t>(fill + 1);
  signals.spectre[64] = static_cast<uint8_t>(fill + 2);
  return signals;
}

TEST(PluginHost, CallsTheBoundaryInTheHostsOrder) {
  Recorder recorder;
  ASSERT_NE(recorder.library, nullptr) << dlerror();
  recorder.Clear();
  PluginLink link;
  std::string error;
  ASSERT_TRUE(OpenPluginLink(FIXTURE_RECORDING, "", &link, &error)) << error;
  EXPECT_EQ(recorder.Calls(), "Initialize ");
  ASSERT_TRUE(StartPluginLink(&link, &error)) << error;
  for (int frame = 0; frame < 3; frame++) ASSERT_TRUE(RenderLinkFrame(&link, SignalsFor(2, 9), &error));
  ClosePluginLink(&link);
  EXPECT_EQ(recorder.Calls(),
            "Initialize createInstance renderFrame(2) renderFrame(2) renderFrame(2) destroyInstance ");
}

TEST(PluginHost, HandsOverTheSignalsAndKeepsTheImageFromFrameToFrame) {
  Recorder recorder;
  PluginLink link;
  std::string error;
  ASSERT_TRUE(OpenPluginLink(FIXTURE_RECORDING, "", &link, &error)) << error;
  ASSERT_TRUE(StartPluginLink(&link, &error)) << error;
  // The fills run from 40 to 44, so the bytes expected below are 44, 45 and 46. The count in
  // image[0] reaches 5 only if the plug-in gets back the pixels it left in the frame before.
  for (int frame = 0; frame < 5; frame++)
    ASSERT_TRUE(RenderLinkFrame(&link, SignalsFor(1, static_cast<uint8_t>(40 + frame)), &error));
  const uint32_t* image = LinkImage(&link);
  EXPECT_EQ(image[0], 5u);   // one added per frame to an image that started black
  EXPECT_EQ(image[1], 44u);  // sampleSignal[0] of the last frame
  EXPECT_EQ(image[2], 45u);  // sampleSignal[255]
  EXPECT_EQ(image[3], 46u);  // spectreSignal[64]
  ClosePluginLink(&link);
}

TEST(PluginHost, ReadsTheInputNamesFromTheTable) {
  PluginLink link;
  std::string error;
  ASSERT_TRUE(OpenPluginLink(FIXTURE_RECORDING, "", &link, &error)) << error;
  EXPECT_EQ(link.names, (std::vector<std::string>{"sample signal", "spectre signal"}));
  ClosePluginLink(&link);
}

struct BadPlugin {
  const char* path;
  const char* problem;
  bool failsAtStart;  // loads, but cannot make an instance
};

class RejectsPlugin : public testing::TestWithParam<BadPlugin> {};

TEST_P(RejectsPlugin, WithAReasonAndWithoutCallingFurther) {
  const BadPlugin& bad = GetParam();
  PluginLink link;
  std::string error;
  bool opened = OpenPluginLink(bad.path, "", &link, &error);
  // A plug-in may open only when its case fails at the start; otherwise the test stops here. Both
  // stages write to the same error string, so one check of the reason below serves either.
  if (opened) {
    ASSERT_TRUE(bad.failsAtStart) << "opened " << bad.path;
    EXPECT_FALSE(StartPluginLink(&link, &error));
  }
  EXPECT_NE(error.find(bad.problem), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  // The link is closed even though opening or starting it failed, so ClosePluginLink has to accept
  // a link in either state.
  ClosePluginLink(&link);
}

INSTANTIATE_TEST_SUITE_P(
    PluginHost, RejectsPlugin,
    testing::Values(BadPlugin{"/nonexistent/libnothing.so", "libnothing.so: no such file", false},
                    BadPlugin{FIXTURE_NOT_A_LIBRARY, "does not load", false},
                    BadPlugin{FIXTURE_NO_INITIALIZE, "has no \"Initialize\"", false},
                    BadPlugin{FIXTURE_BAD_TABLES, "incomplete plug-in tables", false},
                    BadPlugin{FIXTURE_NO_INSTANCE, "could not make an effect instance", true}));

// Initialize functions with broken tables, in this process.
const PluginInfo* fakeInfo;
// An Initialize function has no argument for test data, so FakeInitialize takes its tables from
// these two globals, which must be set before BeginSession. It returns 0 even with a null table,
// which leaves the refusal to the host's check of the tables.
const char* const* fakeNames;
int32_t VORTAFEN_CDECL FakeInitialize(const PluginInfo** info, const char* const** names) {
  *info = fakeInfo;
  *names = fakeNames;
  return 0;
}
int32_t VORTAFEN_CDECL NoRender(EffectInstance*, FrameContext*) { return 0; }
EffectInstance* VORTAFEN_CDECL NoCreate() { return nullptr; }
void VORTAFEN_CDECL NoDestroy(EffectInstance*) {}

TEST(BeginSession, CountsNamesUpToInputCountOrTheFirstNull) {
  // Entries past the third are null. An inputCount of 2 therefore yields two names, and 5 stops at
  // the null and yields three, while 0 and 56 are refused with no names counted.
  static const char* const names[kInputNameTableEntries] = {"a signal", "b signal", "c signal"};
  PluginInfo info = {};
  info.renderFrame = NoRender;
  info.createInstance = NoCreate;
  info.destroyInstance = NoDestroy;
  fakeNames = names;
  fakeInfo = &info;
  struct {
    int inputCount;
    HostStatus status;
    int nameCount;
  } cases[] = {{2, kHostOk, 2}, {5, kHostOk, 3}, {0, kHostBadTables, 0}, {56, kHostBadTables, 0}};
  for (const auto& c : cases) {
    info.inputCount = c.inputCount;
    PluginSession session;
    EXPECT_EQ(BeginSession(FakeInitialize, &session), c.status) << c.inputCount;
    EXPECT_EQ(session.nameCount, c.nameCount) << c.inputCount;
  }
  fakeInfo = nullptr;
  PluginSession session;
  EXPECT_EQ(BeginSession(FakeInitialize, &session), kHostBadTables);
  EXPECT_EQ(BeginSession(nullptr, &session), kHostNoInitialize);
}

// The selector is the index plus one, which leaves 0 for no match: "spectre" is names[1] and gives
// 2.
TEST(FindInputSelector, MatchesTheWholeNameOrItsFirstWordIgnoringCase) {
  static const char* const names[] = {"sample signal", "spectre signal"};
  struct {
    const char* wanted;
    int selector;
  } cases[] = {{"sample", 1},  {"spectre", 2}, {"SPECTRE", 2}, {"sample signal", 1},
               {"Spectre Signal", 2}, {"signal", 0}, {"samp", 0}, {"", 0}, {"sample signal x", 0}};
  for (const auto& c : cases) EXPECT_EQ(FindInputSelector(names, 2, c.wanted), c.selector) << c.wanted;
  EXPECT_EQ(FindInputSelector(names, 1, "spectre"), 0) << "only the names the table counts";
}

TEST(FillFrameContext, WritesTheHostFieldsAtTheirOffsetsAndLeavesTheImage) {
  static FrameContext frame;
  // The 0xEE pattern shows what was left alone: the first and last pixel must still hold it after
  // the call.
  memset(&frame, 0xEE, sizeof frame);
  FrameSignals signals = SignalsFor(2, 7);
  FillFrameContext(&frame, signals);
  // Raw byte offsets are compared, not field names, because a moved field would still read back
  // correctly by name while a plug-in built against the fixed layout would miss it.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&frame);
  EXPECT_EQ(bytes[5], 2);
  EXPECT_EQ(bytes[84], 7);
  EXPECT_EQ(bytes[84 + 255], 8);
  EXPECT_EQ(bytes[852 + 64], 9);
  EXPECT_EQ(frame.image[0], 0xEEEEEEEEu);
  EXPECT_EQ(frame.image[kImagePixels - 1], 0xEEEEEEEEu);
}

TEST(WineLink, NamesDllsAndTheirWindowsPaths) {
  EXPECT_TRUE(IsWindowsDll("dist/vortafen.dll"));
  EXPECT_TRUE(IsWindowsDll("X.DLL"));
  EXPECT_FALSE(IsWindowsDll("libvortafen.so"));
  EXPECT_FALSE(IsWindowsDll("dll"));
  // Z: is the drive that Wine maps to the root directory by default; the space in the path is kept
  // as it is.
  EXPECT_EQ(WinePathOf("/work/a b/vortafen.dll"), "Z:\\work\\a b\\vortafen.dll");
}

}  // namespace
