// The effect drawn into frames of any size in BGRx, I420 and NV12: the
// enlargement's bytes against libswscale's packed enlargement (the bytes the
// preview's frames have always had), blocks and their strides, bars over
// whatever a reused buffer held, BT.601's levels, and NV12 against I420.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "host/effect_frames.h"
#include "plugin/frame.h"

namespace {

// Each pixel names itself: red the column's low byte, blue its high bits,
// green the row plus one, so that no pixel of the effect is black.
std::vector<uint32_t> NamedPixels() {
  std::vector<uint32_t> image(kImagePixels);
  for (int y = 0; y < kImageHeight; y++)
    for (int x = 0; x < kImageWidth; x++)
      image[y * kImageWidth + x] = static_cast<uint32_t>((x & 255) << 16 | (y + 1) << 8 | x >> 8);
  return image;
}

// Random colours with a quarter of the pixels black, as the effect's trails
// lie on black: edges everywhere for the bicubic filter to round.
std::vector<uint32_t> RandomPixels(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> image(kImagePixels);
  for (uint32_t& pixel : image) pixel = random() % 4 == 0 ? 0 : random() & 0xFFFFFF;
  return image;
}

// A frame's planes in one buffer, each row `padding` bytes longer than it
// needs, all of it first set to `fill`, as a pool's buffer may come back.
struct Frame {
  std::vector<uint8_t> bytes;
  FramePlanes planes;
  int width, height;
  Frame(int width, int height, FramePixels pixels, int padding = 0, uint8_t fill = 0xAB)
      : width(width), height(height) {
    const int count = pixels == kPixelsI420 ? 3 : pixels == kPixelsNv12 ? 2 : 1;
    size_t offsets[3] = {};
    size_t size = 0;
    for (int p = 0; p < count; p++) {
      const int rowBytes = pixels == kPixelsBgrx             ? 4 * width
                           : p == 0 || pixels == kPixelsNv12 ? width
                                                             : width / 2;
      planes.stride[p] = rowBytes + padding;
      offsets[p] = size;
      size += static_cast<size_t>(planes.stride[p]) * (p == 0 ? height : height / 2);
    }
    bytes.assign(size, fill);
    for (int p = 0; p < count; p++) planes.data[p] = bytes.data() + offsets[p];
  }
  uint8_t At(int plane, int x, int y) const {
    return planes.data[plane][static_cast<size_t>(y) * planes.stride[plane] + x];
  }
  uint32_t Bgrx(int x, int y) const {
    const uint8_t* at = planes.data[0] + static_cast<size_t>(y) * planes.stride[0] + 4 * x;
    return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16 | at[3] << 24);
  }
};

Frame Draw(const FrameLayout& layout, FramePixels pixels, const std::vector<uint32_t>& image,
           int padding = 0) {
  Frame frame(layout.width, layout.height, pixels, padding);
  EffectFrames frames;
  EXPECT_TRUE(OpenEffectFrames(layout, pixels, &frames));
  DrawEffectFrame(&frames, image.data(), frame.planes);
  CloseEffectFrames(&frames);
  return frame;
}

// The preview's enlargement as it was made before planar RGB: libswscale
// from BGR0 to BGR0 at the effect's size.
std::vector<uint32_t> PackedEnlargement(const FrameLayout& layout, const std::vector<uint32_t>& image) {
  SwsContext* context = sws_getContext(
      kImageWidth, kImageHeight, AV_PIX_FMT_BGR0, layout.effectWidth, layout.effectHeight, AV_PIX_FMT_BGR0,
      (layout.smooth ? SWS_BICUBIC : SWS_POINT) | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  std::vector<uint32_t> enlarged(static_cast<size_t>(layout.effectWidth) * layout.effectHeight);
  const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image.data())};
  const int sourceStride[1] = {4 * kImageWidth};
  uint8_t* target[1] = {reinterpret_cast<uint8_t*>(enlarged.data())};
  const int targetStride[1] = {4 * layout.effectWidth};
  sws_scale(context, source, sourceStride, 0, kImageHeight, target, targetStride);
  sws_freeContext(context);
  return enlarged;
}

struct Layout {
  const char* what;
  int width, height;
  FitMode fit;
  ScaleFilter filter;
};

const Layout kLayouts[] = {
    {"1080p contain, bicubic", 1920, 1080, kFitContain, kFilterAuto},
    {"1080p cover, blocks cut off", 1920, 1080, kFitCover, kFilterAuto},
    {"vertical cover, bicubic cut off", 1080, 1920, kFitCover, kFilterAuto},
    {"1.5 times, nearest", 480, 300, kFitContain, kFilterNearest},
    {"the effect at an odd place", 642, 400, kFitContain, kFilterAuto},
    {"a small odd shape", 34, 300, kFitContain, kFilterAuto},
};

// BGRx at any size that is not whole blocks: the visible part of the
// enlargement, byte for byte what libswscale's packed enlargement made, and
// black bars, written over a buffer that held something else, at a stride
// with bytes to spare that stay as they were.
TEST(EffectFramesBgrx, AreThePackedEnlargementAtItsPlaceWithBlackBars) {
  const std::vector<uint32_t> image = RandomPixels(1);
  for (const Layout& row : kLayouts) {
    const FrameLayout layout = PlanFrameLayout(row.width, row.height, row.fit, row.filter);
    const std::vector<uint32_t> enlarged = PackedEnlargement(layout, image);
    const Frame frame = Draw(layout, kPixelsBgrx, image, 12);
    int wrong = 0, wrongBars = 0, padding = 0;
    for (int y = 0; y < row.height; y++) {
      for (int x = 0; x < row.width; x++) {
        const int ex = x - layout.left, ey = y - layout.top;
        const uint32_t pixel = frame.Bgrx(x, y);
        if (ex < 0 || ey < 0 || ex >= layout.effectWidth || ey >= layout.effectHeight)
          wrongBars += pixel != 0;
        else
          wrong += pixel != (enlarged[static_cast<size_t>(ey) * layout.effectWidth + ex] & 0xFFFFFF);
      }
      for (int k = 0; k < 12; k++) padding += frame.At(0, 4 * row.width + k, y) != 0xAB;
    }
    EXPECT_EQ(wrong, 0) << row.what;
    EXPECT_EQ(wrongBars, 0) << row.what;
    EXPECT_EQ(padding, 0) << row.what;
  }
}

// With nearest enlargement every frame pixel inside the effect shows the
// source pixel under its centre (to within one, for the rounding of the
// sides to even numbers).
TEST(EffectFramesBgrx, ShowUnderEachPixelTheEffectsPixelThere) {
  const std::vector<uint32_t> image = NamedPixels();
  for (const Layout& row : kLayouts) {
    const FrameLayout layout = PlanFrameLayout(row.width, row.height, row.fit, kFilterNearest);
    const Frame frame = Draw(layout, kPixelsBgrx, image);
    int wrong = 0;
    for (int y = std::max(layout.top, 0); y < std::min(layout.top + layout.effectHeight, row.height); y++)
      for (int x = std::max(layout.left, 0); x < std::min(layout.left + layout.effectWidth, row.width); x++) {
        const uint32_t pixel = frame.Bgrx(x, y);
        const int sx = static_cast<int>((pixel >> 16 & 255) | (pixel & 255) << 8);
        const int sy = static_cast<int>(pixel >> 8 & 255) - 1;
        const double wantX = (x - layout.left + 0.5) * kImageWidth / layout.effectWidth - 0.5;
        const double wantY = (y - layout.top + 0.5) * kImageHeight / layout.effectHeight - 0.5;
        wrong += std::fabs(sx - wantX) > 1.0 || std::fabs(sy - wantY) > 1.0;
      }
    EXPECT_EQ(wrong, 0) << row.what;
  }
}

// Whole-number sizes are blocks of the image's own words, row by row at the
// stride; at 320 x 200 the frame is the image itself.
TEST(EffectFramesBgrx, MakeEachPixelABlockAtWholeNumberSizes) {
  const std::vector<uint32_t> image = RandomPixels(2);
  for (int scale : {1, 2, 3}) {
    const FrameLayout layout =
        PlanFrameLayout(kImageWidth * scale, kImageHeight * scale, kFitContain, kFilterAuto);
    EXPECT_EQ(IsTheImageItself(layout, kPixelsBgrx), scale == 1);
    const Frame frame = Draw(layout, kPixelsBgrx, image, 20);
    int wrong = 0;
    for (int y = 0; y < layout.height; y++)
      for (int x = 0; x < layout.width; x++)
        wrong += frame.Bgrx(x, y) != image[(y / scale) * kImageWidth + x / scale];
    EXPECT_EQ(wrong, 0) << "scale " << scale;
  }
}

// YUV at every layout: the bars are black (Y 16, U and V 128) over whatever
// the buffer held, and NV12 is I420's bytes with U and V interleaved.
TEST(EffectFramesYuv, Nv12IsI420InterleavedAndTheBarsAreBlack) {
  const std::vector<uint32_t> image = RandomPixels(3);
  std::vector<Layout> layouts(std::begin(kLayouts), std::end(kLayouts));
  layouts.push_back({"whole blocks", 640, 400, kFitContain, kFilterAuto});
  for (const Layout& row : layouts) {
    const FrameLayout layout = PlanFrameLayout(row.width, row.height, row.fit, row.filter);
    const Frame i420 = Draw(layout, kPixelsI420, image, 6);
    const Frame nv12 = Draw(layout, kPixelsNv12, image, 10);
    const VisiblePart part = VisiblePartOf(layout);
    auto bar = [&](int x, int y) {
      return x < part.toX || x >= part.toX + part.columns || y < part.toY || y >= part.toY + part.rows;
    };
    int wrongY = 0, wrongUv = 0, wrongBars = 0;
    for (int y = 0; y < row.height; y++)
      for (int x = 0; x < row.width; x++) {
        wrongY += i420.At(0, x, y) != nv12.At(0, x, y);
        if (bar(x, y)) wrongBars += i420.At(0, x, y) != 16;
        if (x % 2 || y % 2) continue;
        wrongUv += i420.At(1, x / 2, y / 2) != nv12.At(1, x, y / 2) ||
                   i420.At(2, x / 2, y / 2) != nv12.At(1, x + 1, y / 2);
        // A chroma sample is a bar's where all four of its pixels are.
        if (bar(x, y) && bar(x + 1, y) && bar(x, y + 1) && bar(x + 1, y + 1))
          wrongBars += i420.At(1, x / 2, y / 2) != 128 || i420.At(2, x / 2, y / 2) != 128;
      }
    EXPECT_EQ(wrongY, 0) << row.what;
    EXPECT_EQ(wrongUv, 0) << row.what;
    EXPECT_EQ(wrongBars, 0) << row.what;
  }
}

// BT.601 in limited range, to within libswscale's rounding of one step, in
// each of the ways a frame goes to YUV: blocks, one pass at the effect's
// place, and a composed frame converted.
TEST(EffectFramesYuv, UseBt601LimitedRange) {
  struct Level {
    uint32_t colour;
    int y, u, v;
  };
  const Level levels[] = {{0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 81, 90, 240},
                          {0x00FF00, 145, 54, 34},  {0x0000FF, 41, 240, 110},  {0x808080, 126, 128, 128}};
  const Layout ways[] = {{"blocks", 640, 400, kFitContain, kFilterAuto},
                         {"one pass", 1920, 1080, kFitContain, kFilterAuto},
                         {"composed", 642, 400, kFitContain, kFilterAuto}};
  for (const Level& level : levels)
    for (const Layout& way : ways) {
      const FrameLayout layout = PlanFrameLayout(way.width, way.height, way.fit, way.filter);
      const Frame frame = Draw(layout, kPixelsI420, std::vector<uint32_t>(kImagePixels, level.colour));
      const int x = way.width / 2, y = way.height / 2;
      EXPECT_NEAR(frame.At(0, x, y), level.y, 1) << std::hex << level.colour << " " << way.what;
      EXPECT_NEAR(frame.At(1, x / 2, y / 2), level.u, 1) << std::hex << level.colour << " " << way.what;
      EXPECT_NEAR(frame.At(2, x / 2, y / 2), level.v, 1) << std::hex << level.colour << " " << way.what;
    }
}

// Each source pixel becomes a scale x scale block of luma, nearest
// neighbour: no blur into the black around it; at scale 2 a pixel is one
// whole chroma sample.
TEST(EffectFramesYuv, EnlargeEachPixelToABlockAtWholeNumberSizes) {
  std::vector<uint32_t> image(kImagePixels, 0);
  image[5 * kImageWidth + 7] = 0xFF0000;
  for (int scale : {1, 2, 3}) {
    const FrameLayout layout =
        PlanFrameLayout(kImageWidth * scale, kImageHeight * scale, kFitContain, kFilterAuto);
    const Frame frame = Draw(layout, kPixelsI420, image);
    for (int y = 4 * scale; y < 7 * scale; y++)
      for (int x = 6 * scale; x < 9 * scale; x++) {
        const bool inside = x / scale == 7 && y / scale == 5;
        ASSERT_NEAR(frame.At(0, x, y), inside ? 81 : 16, 1) << "scale " << scale << " at " << x << "," << y;
      }
    if (scale != 2) continue;
    EXPECT_NEAR(frame.At(2, 7, 5), 240, 1);
    EXPECT_NEAR(frame.At(2, 6, 5), 128, 1);
    EXPECT_NEAR(frame.At(2, 7, 4), 128, 1);
  }
}

// A frame composed in planar RGB converts to the YUV 4:2:0 bytes of the
// same frame as packed words, which the preview's MP4s over a picture were
// made from before.
TEST(FrameYuv420Converter, TakesPlanesAsItTakesWords) {
  for (const auto& size : {std::pair<int, int>{1920, 1080}, {640, 402}, {34, 300}}) {
    const int width = size.first, height = size.second;
    std::mt19937 random(static_cast<unsigned>(width));
    std::vector<uint32_t> words(static_cast<size_t>(width) * height);
    const int stride = width + 24;
    std::vector<uint8_t> planes(3 * static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        const uint32_t pixel = random() & 0xFFFFFF;
        words[static_cast<size_t>(y) * width + x] = pixel;
        const size_t at = static_cast<size_t>(y) * stride + x, plane = static_cast<size_t>(stride) * height;
        planes[at] = static_cast<uint8_t>(pixel >> 8);
        planes[plane + at] = static_cast<uint8_t>(pixel);
        planes[2 * plane + at] = static_cast<uint8_t>(pixel >> 16);
      }
    std::vector<uint8_t> fromWords(static_cast<size_t>(width) * height * 3 / 2), fromPlanes(fromWords.size());
    Yuv420Converter converter;
    ASSERT_TRUE(OpenFrameYuv420Converter(width, height, false, &converter));
    ConvertToYuv420(&converter, words.data(), fromWords.data());
    ASSERT_TRUE(OpenFrameYuv420Converter(width, height, true, &converter));
    const uint8_t* source[3] = {planes.data(), planes.data() + static_cast<size_t>(stride) * height,
                                planes.data() + 2 * static_cast<size_t>(stride) * height};
    const int sourceStrides[3] = {stride, stride, stride};
    uint8_t* const into[3] = {fromPlanes.data(), fromPlanes.data() + static_cast<size_t>(width) * height,
                              fromPlanes.data() + static_cast<size_t>(width) * height * 5 / 4};
    const int strides[3] = {width, width / 2, width / 2};
    ConvertPlanesToYuv420(&converter, source, sourceStrides, into, strides);
    CloseYuv420Converter(&converter);
    EXPECT_TRUE(fromWords == fromPlanes) << width << "x" << height;
  }
}

}  // namespace
