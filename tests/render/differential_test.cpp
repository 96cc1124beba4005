// The plug-in against the model, frame after frame: random images, signals
// and selectors, several instances drawn in turn, every byte compared.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/raster.h"
#include "plugin/renderer.h"
#include "tests/render/model.h"
#include "tests/render/support.h"

using namespace render_test;

namespace {

// Picks 0 to 7 index the table, where six of the eight entries are 1 or 2; picks 8 and 9 give an
// arbitrary byte, so values outside the table are drawn too.
uint8_t RandomSelector(TestRandom& random) {
  const uint8_t selectors[] = {1, 2, 1, 2, 1, 2, 0, 3};
  uint32_t pick = random.Below(10);
  return pick < 8 ? selectors[pick] : static_cast<uint8_t>(random.Next() >> 56);
}

}  // namespace

TEST(Differential, RenderFrameMatchesTheModel) {
  TestRandom random(20240601);
  const int kInstances = 4;
  std::vector<EffectInstance> product, modelCopy;
  for (int n = 0; n < kInstances; n++) {
    // Two instances come from CreateInstance and are copied by value, so the originals can be
    // destroyed at once; the others hold random contents.
    if (n < 2) {
      EffectInstance* created = CreateInstance();
      ASSERT_NE(created, nullptr);
      product.push_back(*created);
      DestroyInstance(created);
    } else {
      product.push_back(RandomInstance(random));
    }
  }
  modelCopy = product;
  std::vector<std::unique_ptr<FrameContext>> frames, modelFrames;
  for (int n = 0; n < kInstances; n++) {
    frames.push_back(NewFrame());
    modelFrames.push_back(NewFrame());
  }
  // One model state serves all four instances, just as the module-wide values are shared, so the
  // order in which instances are drawn matters to both sides.
  model::ModuleState state = ProductState();

  for (int frameNumber = 0; frameNumber < 3000; frameNumber++) {
    int n = static_cast<int>(random.Below(kInstances));
    FrameContext& frame = *frames[n];
    // A refill needs the drawn instance to equal the remainder: frame 42 refills only if n is 2.
    // Otherwise the image left by that instance's previous frame is the input, so differences
    // would build up.
    if (frameNumber % 40 == n) FillImage(frame.image, random, random.Below(2) == 0);
    frame.signalSelector = RandomSelector(random);
    FillBytes(frame.sampleSignal, sizeof frame.sampleSignal, random);
    FillBytes(frame.spectreSignal, sizeof frame.spectreSignal, random);
    // About one frame in four gets a flat waveform at either end of the byte range, which random
    // bytes would practically never produce.
    if (random.Below(4) == 0) memset(frame.sampleSignal, random.Below(2) ? 255 : 0, kSampleEntriesRead);
    // The copy must come before RenderFrame, which draws into the frame in place; both sides need
    // the same input.
    memcpy(modelFrames[n].get(), &frame, sizeof frame);

    ASSERT_EQ(RenderFrame(&product[n], &frame), 0);
    model::RenderFrame(state, &modelCopy[n], modelFrames[n].get());

    // Compares the whole record, not just the image, so a stray write to the signals or other
    // fields shows up as well.
    ASSERT_EQ(memcmp(&frame, modelFrames[n].get(), sizeof frame), 0) << "frame " << frameNumber;
    ASSERT_EQ(memcmp(&product[n], &modelCopy[n], sizeof product[n]), 0) << "frame " << frameNumber;
    ASSERT_EQ(colourIndex, state.colourIndex);
    ASSERT_EQ(zoomAngle, state.zoomAngle);
    ASSERT_EQ(fieldParity, state.fieldParity);
  }
}

TEST(Differential, PrimitivesMatchTheModel) {
  TestRandom random(77);
  std::vector<uint32_t> image(kImagePixels), modelImage(kImagePixels);
  for (int trial = 0; trial < 1500; trial++) {
    FillImage(image.data(), random, trial % 3 == 0);
    modelImage = image;
    model::ModuleState state = ProductState();
    int32_t r[4];
    for (int32_t& v : r) {
      // Kind 0 is any 32-bit value, kind 1 runs from -200 to 499, and kinds 2 and 3 from -5 to
      // 324, so edges fall outside the image as well as inside and may be in reversed order.
      uint32_t kind = random.Below(4);
      v = kind == 0 ? static_cast<int32_t>(random.Next() >> 32)
                    : static_cast<int32_t>(random.Below(kind == 1 ? 700 : 330)) - (kind == 1 ? 200 : 5);
    }
    if (trial % 2) {  // mostly the renderer's kind of rectangle
      r[0] = 1 + static_cast<int32_t>(random.Below(11));
      r[1] = 1 + static_cast<int32_t>(random.Below(11));
      r[2] = 310 + static_cast<int32_t>(random.Below(9));
      r[3] = 190 + static_cast<int32_t>(random.Below(9));
    }
    ZoomBlurField(r[0], r[1], r[2], r[3], image.data());
    model::ZoomBlurField(state, r[0], r[1], r[2], r[3], modelImage.data());
    ASSERT_EQ(image, modelImage) << "(" << r[0] << ", " << r[1] << ", " << r[2] << ", " << r[3] << ")";
    ASSERT_EQ(fieldParity, state.fieldParity);

    uint8_t row[kSignalRowLength];
    FillBytes(row, sizeof row, random);
    uint32_t colour = static_cast<uint32_t>(random.Next());
    // Draws over the zoomed image, already shown equal on both sides, so a mismatch below comes
    // from the plotting alone.
    PlotSignal(row, image.data(), colour);
    model::PlotSignal(row, modelImage.data(), colour);
    ASSERT_EQ(image, modelImage) << "trial " << trial;
  }
}
