// Where the effect lies in frames of every shape, which of its pixels each
// frame pixel shows, and the screen blend over a background picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "plugin/frame.h"
#include "preview/frame_layout.h"

namespace {

struct Shape {
  const char* what;
  int width, height;
  FitMode fit;
  int effectWidth, effectHeight, left, top;
  bool smooth;  // what the default filter chooses
};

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

// Each pixel names itself: red the column's low byte, blue its high bits,
// green the row plus one, so that no pixel of the effect is black.
std::vector<uint32_t> NamedPixels() {
  std::vector<uint32_t> image(kImageWidth * kImageHeight);
  for (int y = 0; y < kImageHeight; y++)
    for (int x = 0; x < kImageWidth; x++)
      image[y * kImageWidth + x] = static_cast<uint32_t>((x & 255) << 16 | (y + 1) << 8 | x >> 8);
  return image;
}

// With nearest enlargement, every frame pixel inside the effect shows the
// source pixel under its centre (to within one, for the rounding of the
// sides to even numbers), and the bars are black.
TEST(ComposeFrame, ShowsUnderEachPixelTheEffectsPixelThereAndBlackInTheBars) {
  const std::vector<uint32_t> image = NamedPixels();
  for (const Shape& shape : kShapes) {
    FrameLayout layout = PlanFrameLayout(shape.width, shape.height, shape.fit, kFilterNearest);
    FrameComposer composer;
    ASSERT_TRUE(OpenFrameComposer(layout, {}, 1.0, &composer));
    const uint32_t* frame = ComposeFrame(&composer, image.data());
    int wrong = 0, wrongBars = 0;
    for (int y = 0; y < shape.height; y++)
      for (int x = 0; x < shape.width; x++) {
        const uint32_t pixel = frame[static_cast<size_t>(y) * shape.width + x];
        const int ex = x - layout.left, ey = y - layout.top;
        if (ex < 0 || ey < 0 || ex >= layout.effectWidth || ey >= layout.effectHeight) {
          wrongBars += pixel != 0;
          continue;
        }
        const int sx = static_cast<int>((pixel >> 16 & 255) | (pixel & 255) << 8);
        const int sy = static_cast<int>(pixel >> 8 & 255) - 1;
        const double wantX = (ex + 0.5) * kImageWidth / layout.effectWidth - 0.5;
        const double wantY = (ey + 0.5) * kImageHeight / layout.effectHeight - 0.5;
        wrong += std::fabs(sx - wantX) > 1.0 || std::fabs(sy - wantY) > 1.0;
      }
    EXPECT_EQ(wrong, 0) << shape.what;
    EXPECT_EQ(wrongBars, 0) << shape.what;
    CloseFrameComposer(&composer);
  }
}

TEST(ScreenPixel, LetsThePictureThroughBlackAndNeverDarkens) {
  struct Row {
    uint32_t picture, effect, alpha, blended;
  } rows[] = {
      {0x3060a0, 0x000000, 255, 0x3060a0},  // black: the picture as it is
      {0x3060a0, 0xffffff, 255, 0xffffff},  // white: white
      {0x000000, 0x80c020, 255, 0x80c020},  // over black: the effect as it is
      {0x808080, 0x808080, 255, 0xc0c0c0},  // 128 + 128 - 64
      {0x3060a0, 0xffffff, 0, 0x3060a0},    // no opacity: the picture
      {0x000000, 0xff8000, 128, 0x804000},  // half: the effect halved
      {0x3060a0, 0xffffff, 128, 0x98b0d0},  // 48 + 128 - 24, 96 + 128 - 48, 160 + 128 - 80
  };
  for (const Row& row : rows)
    EXPECT_EQ(ScreenPixel(row.picture, row.effect, row.alpha), row.blended)
        << std::hex << row.picture << " " << row.effect << " " << std::dec << row.alpha;
}

// Over a picture: the bars show it, and inside the effect each pixel is the
// blend of the picture's pixel and the effect's.
TEST(ComposeFrame, BlendsTheEffectOverThePictureAndShowsThePictureInTheBars) {
  const std::vector<uint32_t> image = NamedPixels();
  FrameLayout layout = PlanFrameLayout(320, 320, kFitContain, kFilterAuto);  // bars of 60 above and below
  std::vector<uint32_t> picture(320 * 320);
  for (size_t i = 0; i < picture.size(); i++) picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
  for (double opacity : {1.0, 0.5}) {
    FrameComposer composer;
    ASSERT_TRUE(OpenFrameComposer(layout, picture, opacity, &composer));
    const uint32_t* frame = ComposeFrame(&composer, image.data());
    const uint32_t alpha = static_cast<uint32_t>(std::lround(opacity * 255));
    for (int y : {0, 59, 60, 200, 259, 260, 319})
      for (int x : {0, 1, 160, 319}) {
        const size_t at = static_cast<size_t>(y) * 320 + x;
        const bool inEffect = y >= 60 && y < 260;
        const uint32_t want = inEffect ? ScreenPixel(picture[at], image[(y - 60) * 320 + x], alpha) : picture[at];
        EXPECT_EQ(frame[at], want) << "opacity " << opacity << " at " << x << "," << y;
      }
    CloseFrameComposer(&composer);
  }
}

}  // namespace
