// Where the effect lies in frames of every shape, and the bars around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/frame_layout.h"

namespace {

// Checks the geometry of an effect scaled into a host's frame. A table of frame sizes with known
// results goes through PlanFrameLayout, with the automatic filter and with each forced one. The
// second test plans a layout, takes its visible rectangle from VisiblePartOf, and compares what
// FillBars wrote with its own byte-by-byte account, so both must agree on one rectangle.
struct Shape {
  const char* what;
  int width, height;
  FitMode fit;
  int effectWidth, effectHeight, left, top;
  bool smooth;  // what the default filter chooses
};

// The effect is 8:5. Contain in 1920x1080 fills the height: 1080 * 8 / 5 = 1728 wide, left (1920 -
// 1728) / 2 = 96. Cover fills the width, so 1200 rows overhang and top is -60. The odd height 675
// becomes 676. Smooth is false where the scale from 320x200 is whole, as 1920x1200 at 6.
const Shape kShapes[] = {
    {"1080p contain", 1920, 1080, kFitContain, 1728, 1080, 96, 0, true},
    {"1080p cover", 1920, 1080, kFitCover, 1920, 1200, 0, -60, false},
    {"vertical contain", 1080, 1920, kFitContain, 1080, 676, 0, 622, true},
    {"vertical cover", 1080, 1920, kFitCover, 3072, 1920, -996, 0, true},
    {"square contain", 1080, 1080, kFitContain, 1080, 676, 0, 202, true},
    {"square cover", 1080, 1080, kFitCover, 1728, 1080, -324, 0, true},
    {"4k contain", 3840, 2160, kFitContain, 3456, 2160, 192, 0, true},
    {"4k cover", 3840, 2160, kFitCover, 3840, 2400, 0, -120, false},
    {"the effect's own shape", 640, 400, kFitContain, 640, 400, 0, 0, false},
    {"a small odd shape", 34, 300, kFitContain, 34, 22, 0, 139, true},
};

TEST(PlanFrameLayout, CentresTheEffectTouchingTwoSides) {
  for (const Shape& shape : kShapes) {
    FrameLayout layout = PlanFrameLayout(shape.width, shape.height, shape.fit, kFilterAuto);
    EXPECT_EQ(layout.effectWidth, shape.effectWidth) << shape.what;
    EXPECT_EQ(layout.effectHeight, shape.effectHeight) << shape.what;
    EXPECT_EQ(layout.left, shape.left) << shape.what;
    EXPECT_EQ(layout.top, shape.top) << shape.what;
    EXPECT_EQ(layout.smooth, shape.smooth) << shape.what;
    EXPECT_TRUE(PlanFrameLayout(shape.width, shape.height, shape.fit, kFilterSmooth).smooth) << shape.what;
    EXPECT_FALSE(PlanFrameLayout(shape.width, shape.height, shape.fit, kFilterNearest).smooth) << shape.what;
  }
}

// The bars are every byte outside the visible part and nothing inside it,
// in a full plane and in a chroma plane at half resolution, with bytes
// past each row (a padded stride) left alone.
TEST(FillBars, CoversExactlyWhatLiesOutsideTheEffect) {
  struct Case {
    const char* what;
    int width, height;
    FitMode fit;
    int shift, bytes;
  };
  for (const Case& c : {Case{"bars left and right, BGRx", 64, 32, kFitContain, 0, 4},
                        Case{"bars above and below, chroma", 64, 64, kFitContain, 1, 1},
                        Case{"no bars: cover", 64, 64, kFitCover, 0, 1},
                        Case{"the effect's own shape", 64, 40, kFitContain, 0, 1}}) {
    const FrameLayout layout = PlanFrameLayout(c.width, c.height, c.fit, kFilterAuto);
    const VisiblePart part = VisiblePartOf(layout);
    // Eight spare bytes end each row, so a fill that runs on to the stride shows up as a changed
    // 0xAB.
    const int width = c.width >> c.shift, height = c.height >> c.shift, stride = width * c.bytes + 8;
    std::vector<uint8_t> plane(static_cast<size_t>(stride) * height, 0xAB);
    FillBars(layout, c.shift, c.bytes, 7, plane.data(), stride);
    int wrong = 0;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < stride; x++) {
        // Layouts are in full-frame pixels, so a chroma position is scaled back up before
        // comparing: at shift 1, row 6 stands for row 12, where the 64x40 effect in a 64x64 frame
        // begins.
        const int pixel = x / c.bytes, fx = pixel << c.shift, fy = y << c.shift;
        const bool inside =
            fx >= part.toX && fx < part.toX + part.columns && fy >= part.toY && fy < part.toY + part.rows;
        const bool bar = pixel < width && !inside;
        wrong += plane[static_cast<size_t>(y) * stride + x] != (bar ? 7 : 0xAB);
      }
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

}  // namespace
