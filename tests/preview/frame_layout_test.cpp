// The screen blend over a background picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "plugin/frame.h"
#include "preview/frame_layout.h"

namespace {

// Each pixel names itself: red the column's low byte, blue its high bits,
// green the row plus one, so that no pixel of the effect is black.
std::vector<uint32_t> NamedPixels() {
  std::vector<uint32_t> image(kImageWidth * kImageHeight);
  for (int y = 0; y < kImageHeight; y++)
    for (int x = 0; x < kImageWidth; x++)
      image[y * kImageWidth + x] = static_cast<uint32_t>((x & 255) << 16 | (y + 1) << 8 | x >> 8);
  return image;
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
