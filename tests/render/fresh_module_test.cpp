// What the module-wide values do from the moment the module is loaded. Each
// test runs in a process of its own (ctest runs this program once per test
// with --gtest_filter), so each starts with a freshly loaded module.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/raster.h"
#include "plugin/renderer.h"
#include "tests/render/model.h"
#include "tests/render/support.h"

using namespace render_test;

TEST(FreshModule, StartsWithTheInitialValues) {
  EXPECT_EQ(colourIndex, 0);
  EXPECT_EQ(zoomAngle, 1.36f);
  EXPECT_EQ(static_cast<double>(zoomAngle), 1.3600000143051147);
  EXPECT_EQ(fieldParity, 0);
}

TEST(FreshModule, FirstThreeFrames) {
  EffectInstance instance = FirstInstance();
  EffectInstance modelInstance = instance;
  uint32_t table[kColourTableEntries];
  BuildColourTable(&instance, table);
  model::ModuleState fresh;
  std::unique_ptr<FrameContext> frame = NewFrame(), modelFrame = NewFrame();
  const int32_t expectedIndex[] = {1, 2, 3};
  for (int call = 0; call < 3; call++) {
    RenderFrame(&instance, frame.get());
    model::RenderFrame(fresh, &modelInstance, modelFrame.get());
    EXPECT_EQ(colourIndex, expectedIndex[call]);
    if (call == 0) {
      EXPECT_EQ(static_cast<double>(zoomAngle), 1.5600000619888306);
      EXPECT_EQ(fieldParity, 1);
      // No signal: a dot at the centre in entry 1; line 100 is even and the
      // first zoom takes the odd lines.
      EXPECT_EQ(frame->image[100 * kImageWidth + 160], table[1]);
      EXPECT_EQ(instance.phase[0], 41.089595794677734f);
      EXPECT_EQ(instance.phase[3], 26500.017578125f);
    }
    // The model, started from the load values, passes the rectangles
    // (6, 10, 314, 197), (5, 10, 313, 197), (4, 9, 313, 197).
    EXPECT_EQ(memcmp(frame.get(), modelFrame.get(), sizeof *frame), 0) << "call " << call;
  }
}

TEST(FreshModule, FirstZoomTakesTheOddLinesThenTheEven) {
  TestRandom random(3);
  for (uint32_t field : {1u, 0u, 1u}) {
    std::vector<uint32_t> image(kImagePixels);
    FillImage(image.data(), random);
    std::vector<uint32_t> before = image;
    ZoomBlurField(6, 6, 314, 194, image.data());
    for (int i = 0; i < kImagePixels; i++)
      if ((i / kImageWidth) % 2 != int(field)) ASSERT_EQ(image[i], before[i]) << "pixel " << i;
    EXPECT_NE(image, before);
    EXPECT_EQ(fieldParity, field);
  }
}

TEST(FreshModule, ColourIndexWrapsAfter399) {
  for (int32_t call = 1; call <= 399; call++) ASSERT_EQ(NextColourIndex(), call);
  EXPECT_EQ(NextColourIndex(), 0);
  EXPECT_EQ(NextColourIndex(), 1);
}

TEST(FreshModule, ZoomAngleStopsAt2To22) {
  // 18073713 frames of full work take minutes; the angle's own step is what
  // RenderFrame calls, so run it that many times, then real frames.
  for (long call = 1; call < 18073713; call++) NextZoomAngle();
  EXPECT_LT(zoomAngle, 4194304.0f);
  NextZoomAngle();
  EXPECT_EQ(zoomAngle, 4194304.0f);

  EffectInstance instance = FirstInstance();
  EffectInstance modelInstance = instance;
  std::unique_ptr<FrameContext> frame = NewFrame(), modelFrame = NewFrame();
  TestRandom random(9);
  FillImage(frame->image, random);
  memcpy(modelFrame.get(), frame.get(), sizeof *frame);
  model::ModuleState state;
  state.zoomAngle = zoomAngle;
  state.colourIndex = colourIndex;
  for (int call = 0; call < 4; call++) {
    RenderFrame(&instance, frame.get());
    model::RenderFrame(state, &modelInstance, modelFrame.get());
    EXPECT_EQ(zoomAngle, 4194304.0f);
    EXPECT_EQ(memcmp(frame.get(), modelFrame.get(), sizeof *frame), 0) << "call " << call;
  }
}
