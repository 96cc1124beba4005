// The contact sheet and the progress line.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/frame.h"
#include "preview/picture.h"
#include "preview/progress.h"

namespace {

TEST(ContactSheet, SpreadsItsCellsOverTheRender) {
  ContactSheet sheet;
  PlanContactSheet(400, &sheet);
  ASSERT_EQ(sheet.frameIndices.size(), static_cast<size_t>(kSheetFrames));
  // With twelve cells (4 by 3), each covers 400 / 12 = 33.3 frames and shows its middle one: 0.5 *
  // 33.3 gives 16 and 11.5 * 33.3 gives 383, both rounded down.
  EXPECT_EQ(sheet.frameIndices.front(), 16);
  EXPECT_EQ(sheet.frameIndices.back(), 383);
  for (size_t i = 1; i < sheet.frameIndices.size(); i++)
    EXPECT_GT(sheet.frameIndices[i], sheet.frameIndices[i - 1]);

  // With fewer frames than cells each is listed once, and planning into a used sheet replaces its
  // old list.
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
  // The pixels just left of and above the cell lie in the gaps, so an image placed too far left or
  // up fails here.
  EXPECT_NE(sheet.pixels[static_cast<size_t>(top) * sheet.width + left - 1], 0x00FF00u);
  EXPECT_NE(sheet.pixels[static_cast<size_t>(top - 1) * sheet.width + left], 0x00FF00u);
}

TEST(Progress, ShowsTheBarTheRateAndTheTimeLeft) {
  EXPECT_EQ(FormatProgress(0, 100, 0.0), "[........................] 0/100 frames");
  // At 0.1 s the rate and the time left are still held back.
  EXPECT_EQ(FormatProgress(50, 100, 0.1), "[############............] 50/100 frames");
  // The bar rounds down, 250 * 24 / 4500 = 1.3 to one mark; the time left is 4250 / 250 = 17 s.
  EXPECT_EQ(FormatProgress(250, 4500, 1.0), "[#.......................] 250/4500 frames  250 fps  0:17 left");
  EXPECT_EQ(FormatProgress(100, 7600, 1.0), "[........................] 100/7600 frames  100 fps  1:15 left");
  // The count is capped at 100 before the rate is taken: 100 / 2 = 50, not 60.
  EXPECT_EQ(FormatProgress(120, 100, 2.0), "[########################] 100/100 frames  50 fps  0:00 left");
  // A stream of unknown length: no bar, no time left.
  EXPECT_EQ(FormatProgress(0, 0, 0.0), "0 frames");
  EXPECT_EQ(FormatProgress(600, 0, 2.0), "600 frames  300 fps");
}

}  // namespace
