// Enlargement, the contact sheet and the progress line.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/frame.h"
#include "preview/picture.h"
#include "preview/progress.h"

namespace {

TEST(ScaleNearest, MakesEachPixelABlock) {
  std::vector<uint32_t> image(kImagePixels, 0);
  image[0] = 0x111111;
  image[5 * kImageWidth + 7] = 0xABCDEF;
  image[kImagePixels - 1] = 0x222222;
  const int scale = 3, width = kImageWidth * scale;
  std::vector<uint32_t> scaled(static_cast<size_t>(width) * kImageHeight * scale);
  ScaleNearest(image.data(), scale, scaled.data());
  for (int dy = 0; dy < scale; dy++)
    for (int dx = 0; dx < scale; dx++) {
      EXPECT_EQ(scaled[static_cast<size_t>(dy) * width + dx], 0x111111u);
      EXPECT_EQ(scaled[static_cast<size_t>(15 + dy) * width + 21 + dx], 0xABCDEFu);
    }
  EXPECT_EQ(scaled[static_cast<size_t>(15) * width + 24], 0u);
  EXPECT_EQ(scaled.back(), 0x222222u);
}

// The planes of an image black but for one colour at (7, 5), or all of it
// that colour, through libswscale.
struct YuvPlanes {
  int width, height;
  std::vector<uint8_t> bytes;
  YuvPlanes(int scale, uint32_t colour, bool whole = false)
      : width(kImageWidth * scale), height(kImageHeight * scale) {
    std::vector<uint32_t> image(kImagePixels, whole ? colour : 0);
    image[5 * kImageWidth + 7] = colour;
    bytes.resize(static_cast<size_t>(width) * height * 3 / 2);
    Yuv420Converter converter;
    EXPECT_TRUE(OpenYuv420Converter(scale, &converter));
    ConvertToYuv420(&converter, image.data(), bytes.data());
    CloseYuv420Converter(&converter);
  }
  int Y(int x, int y) const { return bytes[static_cast<size_t>(y) * width + x]; }
  int U(int x, int y) const {
    return bytes[static_cast<size_t>(width) * height + static_cast<size_t>(y) * (width / 2) + x];
  }
  int V(int x, int y) const {
    return bytes[static_cast<size_t>(width) * height * 5 / 4 + static_cast<size_t>(y) * (width / 2) + x];
  }
};

// BT.601 in limited range, to within libswscale's rounding of one step.
TEST(ConvertToYuv420, UsesBt601LimitedRange) {
  struct {
    uint32_t colour;
    int y, u, v;
  } cases[] = {{0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 81, 90, 240},
               {0x00FF00, 145, 54, 34},  {0x0000FF, 41, 240, 110},  {0x808080, 126, 128, 128}};
  for (const auto& c : cases) {
    for (int scale : {1, 2}) {
      YuvPlanes planes(scale, c.colour, true);
      EXPECT_NEAR(planes.Y(100, 60), c.y, 1) << std::hex << c.colour << " scale " << scale;
      EXPECT_NEAR(planes.U(50, 30), c.u, 1) << std::hex << c.colour << " scale " << scale;
      EXPECT_NEAR(planes.V(50, 30), c.v, 1) << std::hex << c.colour << " scale " << scale;
    }
  }
}

// Each source pixel becomes a scale x scale block of luma, nearest
// neighbour: no blur into the black around it.
TEST(ConvertToYuv420, EnlargesEachPixelToABlock) {
  for (int scale : {1, 2, 3}) {
    YuvPlanes planes(scale, 0xFF0000);
    for (int y = 4 * scale; y < 7 * scale; y++)
      for (int x = 6 * scale; x < 9 * scale; x++) {
        const bool inside = x / scale == 7 && y / scale == 5;
        ASSERT_NEAR(planes.Y(x, y), inside ? 81 : 16, 1) << "scale " << scale << " at " << x << "," << y;
      }
  }
  YuvPlanes two(2, 0xFF0000);  // at scale 2 the pixel is one whole chroma sample
  EXPECT_NEAR(two.V(7, 5), 240, 1);
  EXPECT_NEAR(two.V(6, 5), 128, 1);
  EXPECT_NEAR(two.V(7, 4), 128, 1);
}

TEST(ContactSheet, SpreadsItsCellsOverTheRender) {
  ContactSheet sheet;
  PlanContactSheet(400, &sheet);
  ASSERT_EQ(sheet.frameIndices.size(), static_cast<size_t>(kSheetFrames));
  EXPECT_EQ(sheet.frameIndices.front(), 16);
  EXPECT_EQ(sheet.frameIndices.back(), 383);
  for (size_t i = 1; i < sheet.frameIndices.size(); i++)
    EXPECT_GT(sheet.frameIndices[i], sheet.frameIndices[i - 1]);

  PlanContactSheet(5, &sheet);
  EXPECT_EQ(sheet.frameIndices, (std::vector<long>{0, 1, 2, 3, 4}));
}

TEST(ContactSheet, PlacesFramesInReadingOrderBetweenGaps) {
  ContactSheet sheet;
  PlanContactSheet(100, &sheet);
  EXPECT_EQ(sheet.width, 4 * kImageWidth + 5 * kSheetGap);
  EXPECT_EQ(sheet.height, 3 * kImageHeight + 4 * kSheetGap);
  std::vector<uint32_t> image(kImagePixels, 0x00FF00);
  PlaceInContactSheet(&sheet, 5, image.data());  // row 1, column 1
  const int left = kSheetGap + kImageWidth + kSheetGap, top = kSheetGap + kImageHeight + kSheetGap;
  EXPECT_EQ(sheet.pixels[static_cast<size_t>(top) * sheet.width + left], 0x00FF00u);
  EXPECT_EQ(sheet.pixels[static_cast<size_t>(top + kImageHeight - 1) * sheet.width + left + kImageWidth - 1],
            0x00FF00u);
  EXPECT_NE(sheet.pixels[static_cast<size_t>(top) * sheet.width + left - 1], 0x00FF00u);
  EXPECT_NE(sheet.pixels[static_cast<size_t>(top - 1) * sheet.width + left], 0x00FF00u);
}

TEST(Progress, ShowsTheBarTheRateAndTheTimeLeft) {
  EXPECT_EQ(FormatProgress(0, 100, 0.0), "[........................] 0/100 frames");
  EXPECT_EQ(FormatProgress(50, 100, 0.1), "[############............] 50/100 frames");
  EXPECT_EQ(FormatProgress(250, 4500, 1.0), "[#.......................] 250/4500 frames  250 fps  0:17 left");
  EXPECT_EQ(FormatProgress(100, 7600, 1.0), "[........................] 100/7600 frames  100 fps  1:15 left");
  EXPECT_EQ(FormatProgress(120, 100, 2.0), "[########################] 100/100 frames  50 fps  0:00 left");
  // A stream of unknown length: no bar, no time left.
  EXPECT_EQ(FormatProgress(0, 0, 0.0), "0 frames");
  EXPECT_EQ(FormatProgress(600, 0, 2.0), "600 frames  300 fps");
}

}  // namespace
