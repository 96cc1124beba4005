// The screen blend over a background picture: the model, the row the
// frames are blended with, and whole frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plugin/frame.h"
#include "host/effect_frames.h"
#include "preview/composition.h"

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

// The row a byte at a time against the model, for every picture byte,
// effect byte and opacity: the divisions by shifts must round as the
// model's divisions do everywhere, not only where a frame happens to look.
TEST(ScreenRow, IsTheModelForEveryPictureEffectAndOpacity) {
  std::vector<uint8_t> picture(256 * 256), effect(256 * 256), out(256 * 256);
  for (int i = 0; i < 256 * 256; i++) {
    picture[i] = static_cast<uint8_t>(i >> 8);
    effect[i] = static_cast<uint8_t>(i);
  }
  for (uint32_t alpha = 0; alpha <= 255; alpha++) {
    // Rows of odd lengths, so that the vector loop's remainder is reached too.
    for (int at = 0; at < 256 * 256; at += 4093)
      ScreenRow(picture.data() + at, effect.data() + at, std::min(4093, 256 * 256 - at), alpha,
                out.data() + at);
    int wrong = 0;
    for (int i = 0; i < 256 * 256; i++) wrong += out[i] != ScreenChannel(picture[i], effect[i], alpha);
    ASSERT_EQ(wrong, 0) << "opacity " << alpha;
  }
}

// Over a picture, or over black: the bars show the picture as it is, and
// every pixel inside the effect is the model's blend of the picture's pixel
// and the effect's, as the effect is drawn over black without a picture
// (host/effect_frames.h). At 320 x 320 the effect is the image itself.
TEST(ComposeFrame, IsTheBlendOfThePictureAndTheEffectAtEveryPixel) {
  const std::vector<uint32_t> image = NamedPixels();
  struct Case {
    const char* what;
    int width, height;
    FitMode fit;
    ScaleFilter filter;
  };
  for (const Case& c : {Case{"the image itself, bars above and below", 320, 320, kFitContain, kFilterAuto},
                        Case{"1080p contain, bicubic", 1920, 1080, kFitContain, kFilterAuto},
                        Case{"vertical cover, cut off", 1080, 1920, kFitCover, kFilterAuto},
                        Case{"1.5 times, nearest", 480, 300, kFitContain, kFilterNearest}}) {
    const FrameLayout layout = PlanFrameLayout(c.width, c.height, c.fit, c.filter);
    const size_t pixels = static_cast<size_t>(c.width) * c.height;
    std::vector<uint32_t> effect(pixels);
    EffectFrames frames;
    ASSERT_TRUE(OpenEffectFrames(layout, kPixelsBgrx, &frames));
    FramePlanes rows;
    rows.data[0] = reinterpret_cast<uint8_t*>(effect.data());
    rows.stride[0] = 4 * c.width;
    DrawEffectFrame(&frames, image.data(), rows);
    CloseEffectFrames(&frames);
    std::vector<uint32_t> picture(pixels);
    for (size_t i = 0; i < pixels; i++) picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
    const VisiblePart part = VisiblePartOf(layout);
    for (bool black : {false, true})
      for (double opacity : {1.0, 0.5, 0.0}) {
        if (black && opacity == 1.0) continue;  // nothing to compose: the effect's own frames
        FrameComposer composer;
        ASSERT_TRUE(OpenFrameComposer(layout, black ? std::vector<uint32_t>() : picture, opacity, &composer));
        // Twice: the second frame must not blend over the first.
        ComposeFrame(&composer, image.data());
        ComposeFrame(&composer, image.data());
        const uint32_t* frame = ComposedWords(&composer);
        const uint32_t alpha = static_cast<uint32_t>(std::lround(opacity * 255));
        int wrong = 0, wrongBars = 0;
        for (int y = 0; y < c.height; y++)
          for (int x = 0; x < c.width; x++) {
            const size_t at = static_cast<size_t>(y) * c.width + x;
            const uint32_t under = black ? 0 : picture[at];
            const bool inside =
                x >= part.toX && x < part.toX + part.columns && y >= part.toY && y < part.toY + part.rows;
            if (inside)
              wrong += frame[at] != ScreenPixel(under, effect[at], alpha);
            else
              wrongBars += frame[at] != under;
          }
        EXPECT_EQ(wrong, 0) << c.what << (black ? ", over black" : "") << ", opacity " << opacity;
        EXPECT_EQ(wrongBars, 0) << c.what << (black ? ", over black" : "") << ", opacity " << opacity;
        CloseFrameComposer(&composer);
      }
  }
}

}  // namespace
