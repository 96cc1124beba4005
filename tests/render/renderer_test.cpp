// The steps of RenderFrame: colour table, phases, signal row, zoom angle and
// rectangle, and what a call does to the module-wide values.
#include "plugin/renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "plugin/raster.h"
#include "tests/render/model.h"
#include "tests/render/support.h"

using namespace render_test;

namespace {

struct Channels {
  uint32_t red, green, blue;
};

Channels Split(uint32_t colour) { return {colour >> 16 & 255, colour >> 8 & 255, colour & 255}; }

std::vector<uint32_t> Table(const EffectInstance& instance) {
  std::vector<uint32_t> table(kColourTableEntries);
  BuildColourTable(&instance, table.data());
  return table;
}

std::vector<uint8_t> Row(const FrameContext& frame) {
  std::vector<uint8_t> row(kSignalRowLength, 0xAA);
  BuildSignalRow(&frame, row.data());
  return row;
}

}  // namespace

struct EntryCase {
  const char* name;
  EffectInstance instance;
  int index;
  Channels expected;
};

TEST(ColourTable, KnownEntries) {
  const EntryCase cases[] = {
      // 320, 375.43 and 264.58 wrapped to their low 8 bits
      {"zero phases", MakeInstance({0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}), 0, {64, 119, 8}},
      {"first instance", FirstInstance(), 0, {39, 244, 39}},
      {"first instance", FirstInstance(), 1, {73, 251, 48}},
      {"first instance", FirstInstance(), 398, {73, 251, 48}},
  };
  for (const EntryCase& c : cases) {
    Channels got = Split(Table(c.instance)[c.index]);
    EXPECT_EQ(got.red, c.expected.red) << c.name << " entry " << c.index;
    EXPECT_EQ(got.green, c.expected.green) << c.name << " entry " << c.index;
    EXPECT_EQ(got.blue, c.expected.blue) << c.name << " entry " << c.index;
  }
}

TEST(ColourTable, IsSymmetricAndEveryEntryCanBeComputedAlone) {
  TestRandom random(21);
  std::vector<EffectInstance> instances = {FirstInstance(),
                                           MakeInstance({0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0})};
  for (int n = 0; n < 20; n++) instances.push_back(RandomInstance(random));
  for (const EffectInstance& instance : instances) {
    std::vector<uint32_t> table = Table(instance);
    uint32_t modelTable[400];
    model::BuildColourTable(instance, modelTable);
    for (int i = 0; i < kColourTableEntries; i++) {
      ASSERT_EQ(table[i], table[kColourTableEntries - 1 - i]) << "entry " << i;
      ASSERT_EQ(table[i] >> 24, 0u);
      ASSERT_EQ(ColourTableEntry(&instance, i), table[i]) << "entry " << i;
      ASSERT_EQ(modelTable[i], table[i]) << "entry " << i;
    }
  }
}

TEST(Phases, MoveOneStepPerCallStoredAsFloats) {
  EffectInstance instance = FirstInstance();
  AdvancePhases(&instance);
  EXPECT_EQ(instance.phase[0], 41.089595794677734f);
  EXPECT_EQ(instance.phase[3], 26500.017578125f);
  EffectInstance first = FirstInstance();
  EXPECT_EQ(memcmp(instance.speed, first.speed, sizeof first.speed), 0);
  // Entry i + 1 of one call's table is, up to float precision, entry i of
  // the next call's: here exactly for the first entries.
  EXPECT_EQ(Table(instance)[0], Table(first)[1]);
}

TEST(Phases, ATinySpeedLeavesALargeStoredPhaseInPlace) {
  // At 30000 a float's spacing is 1/512: a speed below half of it is lost
  // when the phase is stored, though it still moves the running copies.
  EffectInstance slow = MakeInstance({30000, 30000, 30000, 30000, 30000, 30000, 30000},
                                     {0.0009f, 0.0009f, 0.0009f, 0.0009f, 0.0009f, 0.0009f, 0.0009f});
  EffectInstance fast = slow;
  for (float& s : fast.speed) s = 0.001f;
  for (int call = 0; call < 3; call++) {
    AdvancePhases(&slow);
    AdvancePhases(&fast);
  }
  for (int k = 0; k < 7; k++) {
    EXPECT_EQ(slow.phase[k], 30000.0f);
    EXPECT_EQ(fast.phase[k], 30000.005859375f);
  }
  std::vector<uint32_t> table = Table(slow);
  EXPECT_NE(table[0], table[199]);
}

struct RowCase {
  const char* name;
  uint8_t selector;
  std::vector<std::pair<int, uint8_t>> sample, spectre;  // entries set; the rest 0
  uint8_t fill;                                           // applied to both signals first
  std::vector<std::pair<int, uint8_t>> expected;          // columns checked
};

TEST(SignalRow, KnownRows) {
  const RowCase cases[] = {
      // Column 0 sits exactly on entry 0, and f = 0 weighs entry 1 alone.
      // Column 2: x = 1.59375, so 0.59375 * 255 + 0.40625 * 0 gives 118; in
      // the spectre row x = 0.79375, so 0.20625 * 255 gives 41.
      {"sample 0, 255", 1, {{0, 0}, {1, 255}}, {}, 0, {{0, 199}, {1, 40}, {2, 118}, {319, 0}}},
      {"spectre 0, 255", 2, {}, {{0, 0}, {1, 255}}, 0, {{0, 199}, {319, 199}, {1, 120}, {318, 120}, {2, 41}, {317, 41}, {3, 37}}},
  };
  for (const RowCase& c : cases) {
    std::unique_ptr<FrameContext> frame = NewFrame();
    frame->signalSelector = c.selector;
    for (auto [entry, value] : c.sample) frame->sampleSignal[entry] = value;
    for (auto [entry, value] : c.spectre) frame->spectreSignal[entry] = value;
    std::vector<uint8_t> row = Row(*frame);
    for (auto [column, value] : c.expected) EXPECT_EQ(row[column], value) << c.name << " column " << column;
  }
}

TEST(SignalRow, FlatSignalsGiveFlatRows) {
  struct Flat {
    uint8_t selector, signal, row;
  };
  const Flat cases[] = {{1, 255, 199}, {1, 0, 0}, {2, 255, 199}, {2, 0, 0},
                        {0, 255, 0},   {3, 255, 0}, {255, 255, 0}, {42, 128, 0}};
  for (const Flat& c : cases) {
    std::unique_ptr<FrameContext> frame = NewFrame();
    frame->signalSelector = c.selector;
    memset(frame->sampleSignal, c.signal, sizeof frame->sampleSignal);
    memset(frame->spectreSignal, c.signal, sizeof frame->spectreSignal);
    EXPECT_EQ(Row(*frame), std::vector<uint8_t>(kSignalRowLength, c.row))
        << "selector " << int(c.selector) << ", signal " << int(c.signal);
  }
}

TEST(SignalRow, ReadsSample0To255AndSpectre0To64Only) {
  TestRandom random(31);
  for (int trial = 0; trial < 20; trial++) {
    std::unique_ptr<FrameContext> frame = NewFrame();
    FillBytes(frame->sampleSignal, sizeof frame->sampleSignal, random);
    FillBytes(frame->spectreSignal, sizeof frame->spectreSignal, random);
    for (uint8_t selector : {1, 2}) {
      frame->signalSelector = selector;
      std::vector<uint8_t> before = Row(*frame);
      std::unique_ptr<FrameContext> changed = NewFrame();
      memcpy(changed.get(), frame.get(), sizeof *frame);
      for (int i = kSampleEntriesRead; i < int(sizeof frame->sampleSignal); i++) changed->sampleSignal[i] ^= 0xFF;
      for (int i = kSpectreEntriesRead; i < int(sizeof frame->spectreSignal); i++) changed->spectreSignal[i] ^= 0xFF;
      ASSERT_EQ(Row(*changed), before) << "selector " << int(selector);
      // ...while the last entry read does count.
      uint8_t& last = selector == 1 ? changed->sampleSignal[255] : changed->spectreSignal[64];
      last = last < 128 ? 255 : 0;
      ASSERT_NE(Row(*changed), before) << "selector " << int(selector);
    }
  }
}

TEST(SignalRow, SpectreRowIsMirrored) {
  TestRandom random(37);
  std::unique_ptr<FrameContext> frame = NewFrame();
  frame->signalSelector = 2;
  FillBytes(frame->spectreSignal, kSpectreEntriesRead, random);
  std::vector<uint8_t> row = Row(*frame);
  for (int i = 0; i < kSignalRowLength / 2; i++) EXPECT_EQ(row[i], row[kSignalRowLength - 1 - i]);
}

TEST(ZoomAngle, FirstThreeRectanglesAfterLoading) {
  const ZoomRectangle expected[] = {{6, 10, 314, 197}, {5, 10, 313, 197}, {4, 9, 313, 197}};
  float angle = 1.36f;
  model::ModuleState fresh;
  for (int call = 0; call < 3; call++) {
    double theta = ZoomTheta(angle);
    angle = static_cast<float>(theta);
    if (call == 0) EXPECT_EQ(static_cast<double>(angle), 1.5600000619888306);
    ZoomRectangle r = ZoomRectangleAt(theta);
    model::Rectangle m = model::NextZoomRectangle(fresh);
    EXPECT_EQ(r.x0, expected[call].x0) << "call " << call;
    EXPECT_EQ(r.y0, expected[call].y0) << "call " << call;
    EXPECT_EQ(r.x1, expected[call].x1) << "call " << call;
    EXPECT_EQ(r.y1, expected[call].y1) << "call " << call;
    EXPECT_EQ(memcmp(&m, &r, sizeof r), 0) << "call " << call;
  }
}

TEST(ZoomAngle, StoredAsAFloatItStopsAt2To22) {
  // Reached from 1.36 by the narrowing step alone; a separate process does it
  // through the module-wide value (FreshModule.ZoomAngleStopsAt2To22).
  float angle = 1.36f;
  long calls = 0;
  while (angle < 4194304.0f) {
    angle = static_cast<float>(ZoomTheta(angle));
    calls++;
  }
  EXPECT_EQ(calls, 18073713);
  EXPECT_EQ(angle, 4194304.0f);
  double theta = ZoomTheta(angle);
  EXPECT_EQ(static_cast<float>(theta), 4194304.0f);
  ZoomRectangle r = ZoomRectangleAt(theta);
  EXPECT_TRUE(r.x0 >= 1 && r.x0 <= 11 && r.y0 >= 1 && r.y0 <= 11);
  EXPECT_TRUE(r.x1 >= 310 && r.x1 <= 318 && r.y1 >= 190 && r.y1 <= 198);
}

TEST(ZoomAngle, RectangleStaysInItsBounds) {
  TestRandom random(41);
  for (int n = 0; n < 100000; n++) {
    double theta = random.Uniform() * (n % 2 ? 5e6 : 50.0);
    ZoomRectangle r = ZoomRectangleAt(theta);
    ASSERT_TRUE(r.x0 >= 1 && r.x0 <= 11 && r.y0 >= 1 && r.y0 <= 11) << theta;
    ASSERT_TRUE(r.x1 >= 310 && r.x1 <= 318 && r.y1 >= 190 && r.y1 <= 198) << theta;
  }
}

// Leaves fieldParity so that the next zoom processes the odd lines.
static void NextFieldOdd() {
  if (fieldParity == 0) return;
  std::vector<uint32_t> scratch(kImagePixels, 0);
  ZoomBlurField(0, 0, 319, 199, scratch.data());
}

TEST(RenderFrame, AnySelectorStillMovesTheStateDrawsAndZooms) {
  for (uint8_t selector : {0, 3, 1, 2}) {
    NextFieldOdd();
    EffectInstance instance = FirstInstance();
    EffectInstance modelInstance = instance;
    std::unique_ptr<FrameContext> frame = NewFrame(), modelFrame = NewFrame();
    frame->signalSelector = modelFrame->signalSelector = selector;
    model::ModuleState state = ProductState();
    int32_t indexBefore = colourIndex;
    float angleBefore = zoomAngle;
    uint32_t expectedColour = Table(instance)[(indexBefore + 1) % kColourTableEntries];

    EXPECT_EQ(RenderFrame(&instance, frame.get()), 0);
    model::RenderFrame(state, &modelInstance, modelFrame.get());

    EXPECT_EQ(colourIndex, (indexBefore + 1) % kColourTableEntries);
    EXPECT_EQ(zoomAngle, static_cast<float>(ZoomTheta(angleBefore)));
    EXPECT_EQ(fieldParity, 1);
    // Signals of zeros: a dot at the centre, on an even line the odd field
    // leaves alone.
    EXPECT_EQ(frame->image[100 * kImageWidth + 160], expectedColour) << "selector " << int(selector);
    EXPECT_EQ(memcmp(frame.get(), modelFrame.get(), sizeof *frame), 0) << "selector " << int(selector);
    EXPECT_EQ(memcmp(&instance, &modelInstance, sizeof instance), 0);
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORTAFEN_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VORTAFEN_TEST_ASAN 1
#endif
#if defined(VORTAFEN_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

TEST(RenderFrame, UsesOnlyItsFourFieldsOfTheFrame) {
  // Two frames that differ only in bytes the plug-in must neither read nor
  // write: the product on one gives the model's result on the other, and
  // those bytes stay as they were. Under AddressSanitizer they are poisoned
  // as well, so a read of them stops the test. The entries of a signal that
  // the selector does not choose are such bytes too: every signal with
  // selector 0, the other signal with 1 or 2.
  struct SelectorCase {
    uint8_t selector;
    size_t sampleRead, spectreRead;  // leading entries the call may read
  };
  const SelectorCase cases[] = {
      {kSelectSample, kSampleEntriesRead, 0},
      {kSelectSpectre, 0, kSpectreEntriesRead},
      {0, 0, 0},
  };
  TestRandom random(43);
  for (const SelectorCase& c : cases) {
    std::unique_ptr<FrameContext> frame = NewFrame(), modelFrame = NewFrame();
    FillBytes(reinterpret_cast<uint8_t*>(frame.get()), sizeof *frame, random);
    memcpy(modelFrame.get(), frame.get(), sizeof *frame);
    frame->signalSelector = modelFrame->signalSelector = c.selector;
    FillBytes(modelFrame->hostFields0, sizeof modelFrame->hostFields0, random);
    FillBytes(modelFrame->hostFields1, sizeof modelFrame->hostFields1, random);
    FillBytes(modelFrame->sampleSignal + c.sampleRead, sizeof modelFrame->sampleSignal - c.sampleRead, random);
    FillBytes(modelFrame->spectreSignal + c.spectreRead, sizeof modelFrame->spectreSignal - c.spectreRead,
              random);
    std::unique_ptr<FrameContext> unread = NewFrame();
    memcpy(unread.get(), frame.get(), sizeof *frame);

    EffectInstance instance = FirstInstance(), modelInstance = instance;
    model::ModuleState state = ProductState();
    ASAN_POISON_MEMORY_REGION(frame->hostFields0, sizeof frame->hostFields0);
    ASAN_POISON_MEMORY_REGION(frame->hostFields1, sizeof frame->hostFields1);
    ASAN_POISON_MEMORY_REGION(frame->sampleSignal + c.sampleRead, sizeof frame->sampleSignal - c.sampleRead);
    ASAN_POISON_MEMORY_REGION(frame->spectreSignal + c.spectreRead, sizeof frame->spectreSignal - c.spectreRead);
    RenderFrame(&instance, frame.get());
    ASAN_UNPOISON_MEMORY_REGION(frame.get(), sizeof *frame);
    model::RenderFrame(state, &modelInstance, modelFrame.get());

    EXPECT_EQ(memcmp(frame->image, modelFrame->image, sizeof frame->image), 0) << "selector " << int(c.selector);
    EXPECT_EQ(memcmp(frame.get(), unread.get(), offsetof(FrameContext, image)), 0) << "selector " << int(c.selector);
  }
}

#if defined(__SSE2__)
// A host may run its threads in another SSE rounding mode, or with status
// flags raised; RenderFrame's frames are those of the standard mode all the
// same, and the caller's MXCSR is as it was after every call.
TEST(RenderFrame, NeitherDependsOnNorChangesTheSseMode) {
  struct ModeCase {
    const char* name;
    uint32_t mxcsr;
  };
  const ModeCase cases[] = {
      {"standard", 0x1F80},
      {"round down", 0x3F80},
      {"round up", 0x5F80},
      {"round toward zero", 0x7F80},
      {"flush to zero, denormals are zero", 0x9FC0},
      {"precision and overflow flags raised", 0x1FA8},
  };
  const int32_t startIndex = colourIndex;
  const float startAngle = zoomAngle;
  const uint8_t startParity = fieldParity;
  std::vector<uint32_t> standardFrames;
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    colourIndex = startIndex;
    zoomAngle = startAngle;
    fieldParity = startParity;
    EffectInstance instance = FirstInstance();
    std::unique_ptr<FrameContext> frame = NewFrame();
    TestRandom random(47);
    std::vector<uint32_t> frames;
    for (int call = 0; call < 60; call++) {
      FillBytes(frame->sampleSignal, sizeof frame->sampleSignal, random);
      FillBytes(frame->spectreSignal, sizeof frame->spectreSignal, random);
      frame->signalSelector = static_cast<uint8_t>(1 + call % 2);
      uint32_t hostMode = _mm_getcsr();
      _mm_setcsr(c.mxcsr);
      RenderFrame(&instance, frame.get());
      uint32_t after = _mm_getcsr();
      _mm_setcsr(hostMode);
      ASSERT_EQ(after, c.mxcsr) << "call " << call;
      frames.insert(frames.end(), frame->image, frame->image + kImagePixels);
    }
    if (standardFrames.empty())
      standardFrames = frames;
    else
      EXPECT_TRUE(frames == standardFrames);
  }
}
#endif
