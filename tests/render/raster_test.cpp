// PlotPoint, PlotSignal and ZoomBlurField against their contracts.
#include "plugin/raster.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "plugin/polar_table.h"
#include "plugin/sine.h"
#include "tests/render/support.h"

using namespace render_test;

namespace {

std::vector<uint32_t> Image(uint32_t fill) { return std::vector<uint32_t>(kImagePixels, fill); }

// The clamping test relies on equal seeds giving equal images.
std::vector<uint32_t> RandomImage(uint64_t seed, bool withHighBits = false) {
  std::vector<uint32_t> image(kImagePixels);
  TestRandom random(seed);
  FillImage(image.data(), random, withHighBits);
  return image;
}

uint32_t& At(std::vector<uint32_t>& image, int x, int y) { return image[y * kImageWidth + x]; }

// Works out the expected blend apart from the code under test. Each channel is masked first, so
// bits 24 to 31 drop out, and halves round down: 255 and 0 give 127.
uint32_t Average(uint32_t a, uint32_t b) {
  return Rgb((((a >> 16) & 255) + ((b >> 16) & 255)) / 2, (((a >> 8) & 255) + ((b >> 8) & 255)) / 2,
             ((a & 255) + (b & 255)) / 2);
}

// fieldParity is module-wide and only ZoomBlurField moves it: to have the next
// call process `field` (1 odd, 0 even), spend one call on a scratch image.
void NextFieldWillBe(uint8_t field) {
  // A call processes the field 1 - fieldParity and then stores it, so nothing needs doing when
  // that is already the wanted one.
  if (1 - fieldParity == field) return;
  std::vector<uint32_t> scratch = Image(0);
  // The rectangle must not be empty, or the call would return without switching the field.
  ZoomBlurField(0, 0, 319, 199, scratch.data());
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(1 - fieldParity, field);
}

}  // namespace

struct PointCase {
  int32_t x, y;
  // Otherwise y * 320 + x, such as 100 * 320 + 160 = 32160.
  int element;  // -1: outside, nothing written
};

TEST(PlotPoint, WritesInsideTheImageOnly) {
  // A column just outside, such as (320, 0), would still fall on a valid element of the array.
  // Comparing the whole image is what shows such a stray write.
  const PointCase cases[] = {
      {0, 0, 0},       {319, 199, 63999}, {319, 0, 319},   {0, 199, 63680},  {160, 100, 32160},
      {320, 0, -1},    {0, 200, -1},      {-1, 0, -1},     {0, -1, -1},      {INT32_MIN, 5, -1},
      {5, INT32_MAX, -1}, {INT32_MAX, INT32_MAX, -1},
  };
  for (const PointCase& c : cases) {
    std::vector<uint32_t> image = Image(0x00123456);
    std::vector<uint32_t> expected = image;
    if (c.element >= 0) expected[c.element] = 0x00ABCDEF;
    PlotPoint(image.data(), c.x, c.y, 0x00ABCDEF);
    EXPECT_EQ(image, expected) << "(" << c.x << ", " << c.y << ")";
  }
}

TEST(PlotPoint, StoresAll32BitsOfTheColour) {
  std::vector<uint32_t> image = Image(0);
  // The top byte is set on purpose: a plotted point keeps it, whereas ZoomBlurField clears it in
  // the pixels it rewrites.
  PlotPoint(image.data(), 7, 3, 0xAB123456u);
  EXPECT_EQ(At(image, 7, 3), 0xAB123456u);
}

struct SignalPointCase {
  int32_t i;
  uint32_t value;
  int32_t x, y;
};

TEST(PlotSignal, PutsThePointsOfAFullRowOnTheEdges) {
  // The model's formula gives these pixels. For i = 1, X = 638.7 and Y = 203.9 become 638 / 2 =
  // 319 and 203 / 2 = 101. For i = 240, X falls just short of 320, so 319 / 2 gives column 159,
  // not 160.
  const SignalPointCase cases[] = {
      {1, 255, 319, 101}, {80, 255, 160, 199}, {160, 255, 0, 100}, {240, 255, 159, 0}, {318, 255, 319, 96},
  };
  for (const SignalPointCase& c : cases) {
    // The coordinates are checked by themselves first, so that a failure here points to the
    // arithmetic and one further down to the drawing.
    RasterPoint p = SignalPoint(c.i, c.value);
    EXPECT_EQ(p.x, c.x) << "i = " << c.i;
    EXPECT_EQ(p.y, c.y) << "i = " << c.i;
  }
  std::vector<uint8_t> row(kSignalRowLength, 255);
  std::vector<uint32_t> image = Image(0);
  PlotSignal(row.data(), image.data(), 0x00FF8000);
  for (const SignalPointCase& c : cases) EXPECT_EQ(At(image, c.x, c.y), 0x00FF8000u) << "i = " << c.i;
}

TEST(PlotSignal, ARowOfZerosWritesOnlyTheCentre) {
  // With a value of 0 the angle no longer matters: X = 320 and Y = 200 for every i.
  for (int32_t i = 1; i <= kSignalPoints; i++) {
    RasterPoint p = SignalPoint(i, 0);
    ASSERT_EQ(p.x, 160);
    ASSERT_EQ(p.y, 100);
  }
  std::vector<uint8_t> row(kSignalRowLength, 0);
  // On a random background, comparing the whole image also catches a write beside the centre.
  std::vector<uint32_t> image = RandomImage(1);
  std::vector<uint32_t> expected = image;
  At(expected, 160, 100) = 0x00C0FFEE;
  PlotSignal(row.data(), image.data(), 0x00C0FFEE);
  EXPECT_EQ(image, expected);
}

TEST(PlotSignal, EveryPointLandsInsideTheImage) {
  for (int32_t i = 1; i <= kSignalPoints; i++)
    for (uint32_t v = 0; v < 256; v++) {
      RasterPoint p = SignalPoint(i, v);
      ASSERT_TRUE(p.x >= 0 && p.x < kImageWidth && p.y >= 0 && p.y < kImageHeight)
          << "i = " << i << ", v = " << v << " -> (" << p.x << ", " << p.y << ")";
    }
}

TEST(PlotSignal, ReadsRowEntries0To253Only) {
  TestRandom random(7);
  for (int trial = 0; trial < 50; trial++) {
    std::vector<uint8_t> row(kSignalRowLength);
    FillBytes(row.data(), row.size(), random);
    std::vector<uint8_t> changedTail = row;
    // Inverting all bits makes sure that each byte of the tail differs, whatever the random row
    // holds.
    for (int i = kSignalEntriesDrawn; i < kSignalRowLength; i++) changedTail[i] = static_cast<uint8_t>(~row[i]);
    std::vector<uint32_t> a = Image(0), b = Image(0);
    PlotSignal(row.data(), a.data(), 0x00FFFFFF);
    PlotSignal(changedTail.data(), b.data(), 0x00FFFFFF);
    ASSERT_EQ(a, b) << "trial " << trial;
  }
  // Entry 253 is still drawn (by the last point), so the comparison above can fail.
  std::vector<uint8_t> row(kSignalRowLength, 0);
  std::vector<uint32_t> a = Image(0), b = Image(0);
  PlotSignal(row.data(), a.data(), 0x00FFFFFF);
  // For i = 318 the position is 52428 * 317 / 65536 = 253, while i = 317 still reads 252. Only one
  // point moves, from the centre to (319, 96).
  row[253] = 255;
  PlotSignal(row.data(), b.data(), 0x00FFFFFF);
  EXPECT_NE(a, b);
}

TEST(ZoomBlurField, ClampsTheRectangleIntoTheImage) {
  struct Equivalence {
    int32_t x0, y0, x1, y1;  // as passed
    int32_t cx0, cy0, cx1, cy1;  // clamped
  };
  // The INT32 extremes need the clamping to come before the subtraction, as x1 - x0 would overflow
  // on the raw values.
  const Equivalence cases[] = {
      {0, 0, 1000, 1000, 0, 0, 319, 199},
      {-5, -5, 319, 199, 0, 0, 319, 199},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 319, 199},
      {-100, 3, 400, 150, 0, 3, 319, 150},
      {17, -1, 318, 250, 17, 0, 318, 199},
  };
  for (const Equivalence& c : cases)
    for (uint8_t field : {1, 0}) {
      // Both images start out equal, so any difference at the end comes from the rectangles.
      std::vector<uint32_t> passed = RandomImage(3), clamped = RandomImage(3);
      NextFieldWillBe(field);
      ZoomBlurField(c.x0, c.y0, c.x1, c.y1, passed.data());
      // The call above has switched the field. Without setting it again, the second image would be
      // blurred on the other lines.
      NextFieldWillBe(field);
      ZoomBlurField(c.cx0, c.cy0, c.cx1, c.cy1, clamped.data());
      EXPECT_EQ(passed, clamped) << "(" << c.x0 << ", " << c.y0 << ", " << c.x1 << ", " << c.y1 << ") field "
                                 << int(field);
    }
}

TEST(ZoomBlurField, NeverReadsTheRightColumnOrTheBottomLine) {
  // With the whole image as rectangle, sx = 4083 and sy = 4075: column 319
  // and line 199 are never a source. Mark them and look for the mark
  // anywhere else.
  for (uint8_t field : {1, 0}) {
    // On black, a single read of a white mark would leave 127 in each channel of its destination.
    std::vector<uint32_t> image = Image(0);
    for (int y = 0; y < kImageHeight; y++) At(image, 319, y) = 0x00FFFFFF;
    for (int x = 0; x < kImageWidth; x++) At(image, x, 199) = 0x00FFFFFF;
    NextFieldWillBe(field);
    ZoomBlurField(0, 0, 1000, 1000, image.data());
    // The marked column and line are left out because they hold white themselves. The furthest
    // source column is 319 * 4083 / 4096 = 317.
    for (int y = 0; y < 199; y++)
      for (int x = 0; x < 319; x++) ASSERT_EQ(At(image, x, y), 0u) << "(" << x << ", " << y << ")";
  }
}

TEST(ZoomBlurField, EmptyOrInvertedRectangleLeavesImageAndFieldAlone) {
  struct Rect {
    int32_t x0, y0, x1, y1;
  };
  // Several of these become empty only through clamping, so a test for emptiness on the values as
  // passed would miss them.
  const Rect cases[] = {
      {5, 5, 5, 100},      // zero width
      {5, 5, 100, 5},      // zero height
      {400, 0, 500, 100},  // both columns clamp to 319
      {-10, -10, -1, 50},  // both columns clamp to 0
      {10, 0, 5, 100},     // inverted columns
      {0, 10, 100, 5},     // inverted lines
      {319, 199, 0, 0},    // inverted both ways
      {INT32_MAX, 0, INT32_MIN, 199},
  };
  for (uint8_t field : {1, 0})
    for (const Rect& c : cases) {
      NextFieldWillBe(field);
      // Taken after NextFieldWillBe, which may itself move fieldParity.
      uint8_t parityBefore = fieldParity;
      // The high bits matter here: a pass that ran would clear them even where the colours
      // happened to stay the same.
      std::vector<uint32_t> image = RandomImage(5, true);
      std::vector<uint32_t> before = image;
      ZoomBlurField(c.x0, c.y0, c.x1, c.y1, image.data());
      EXPECT_EQ(image, before) << "(" << c.x0 << ", " << c.y0 << ", " << c.x1 << ", " << c.y1 << ")";
      EXPECT_EQ(fieldParity, parityBefore);
    }
}

TEST(ZoomBlurField, FieldsAlternateBetweenCalls) {
  for (int call = 0; call < 4; call++) {
    // Read anew for each call, so the test holds from whichever field earlier tests left. Four
    // calls cover each field twice.
    uint8_t expectedField = static_cast<uint8_t>(1 - fieldParity);
    std::vector<uint32_t> image = RandomImage(11 + call);
    std::vector<uint32_t> before = image;
    ZoomBlurField(3, 4, 300, 190, image.data());
    EXPECT_EQ(fieldParity, expectedField);
    // Guards against an empty success: a call that drew nothing would also leave the other field's
    // lines alone.
    bool changedInField = false;
    for (int y = 0; y < kImageHeight; y++)
      for (int x = 0; x < kImageWidth; x++) {
        if (y % 2 != expectedField)
          ASSERT_EQ(At(image, x, y), At(before, x, y)) << "line " << y << " is not in the field";
        else if (At(image, x, y) != At(before, x, y))
          changedInField = true;
      }
    EXPECT_TRUE(changedInField);
  }
}

TEST(ZoomBlurField, ReadsPixelsThatTheSameCallRewrote) {
  // (6, 6, 314, 194): sx = 3942, sy = 3850. In the odd field the destination
  // (319, 199) reads (313, 193), rewritten earlier in the same pass; every
  // line's column 0 reads column 6.
  std::vector<uint32_t> image = RandomImage(13);
  std::vector<uint32_t> before = image;
  NextFieldWillBe(1);
  ZoomBlurField(6, 6, 314, 194, image.data());
  // The old and new values must differ here, or the next check could not tell which of them was
  // read.
  ASSERT_NE(At(image, 313, 193), At(before, 313, 193));
  EXPECT_EQ(At(image, 319, 199), Average(At(image, 313, 193), At(before, 319, 199)));
  for (int y = 1; y < kImageHeight; y += 2) {
    int s = 6 + y * 3850 / 4096;
    // A line of this field at or below y still holds its old column 6 when
    // column 0 of line y is written; any other line holds its final value.
    uint32_t source = (s % 2 == 1 && s >= y) ? At(before, 6, s) : At(image, 6, s);
    ASSERT_EQ(At(image, 0, y), Average(source, At(before, 0, y))) << "line " << y;
  }
}

TEST(ZoomBlurField, AveragesChannelsTruncatingAndClearsBits24To31) {
  struct Blend {
    uint32_t source, destination, result;
  };
  // In the last case bit 24 is set on both sides, so averaging whole words without masks would
  // keep it.
  const Blend cases[] = {
      {Rgb(255, 255, 255), Rgb(0, 0, 0), Rgb(127, 127, 127)},
      {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(127, 127, 127)},
      {Rgb(1, 1, 1), Rgb(2, 2, 2), Rgb(1, 1, 1)},
      {Rgb(255, 1, 0), Rgb(0, 2, 255), Rgb(127, 1, 127)},
      {Rgb(201, 13, 77), Rgb(201, 13, 77), Rgb(201, 13, 77)},
      {0xFF000000u | Rgb(10, 20, 30), Rgb(10, 20, 30), Rgb(10, 20, 30)},
      {Rgb(10, 20, 30), 0x7F000000u | Rgb(10, 20, 30), Rgb(10, 20, 30)},
      {0x01FFFFFFu, 0x01FFFFFFu, 0x00FFFFFFu},
  };
  // With the rectangle (0, 0, 1, 1) every destination reads pixel (0, 0),
  // which the odd field never rewrites.
  for (const Blend& c : cases) {
    std::vector<uint32_t> image = Image(c.destination);
    At(image, 0, 0) = c.source;
    // In the even field, pixel (0, 0) would be rewritten first, and later destinations would read
    // the blend instead of the source.
    NextFieldWillBe(1);
    // This rectangle gives sx = 12 and sy = 20. Even 319 * 12 / 4096 and 199 * 20 / 4096 round
    // down to 0, so the source never leaves the corner.
    ZoomBlurField(0, 0, 1, 1, image.data());
    for (int y = 0; y < kImageHeight; y++)
      for (int x = 0; x < kImageWidth; x++) {
        // Even lines keep their full 32 bits, including any set above bit 23.
        uint32_t expected = y % 2 ? c.result : (x == 0 && y == 0 ? c.source : c.destination);
        ASSERT_EQ(At(image, x, y), expected) << std::hex << c.source << " + " << c.destination;
      }
  }
}

TEST(ZoomBlurField, OneColourStaysExceptForBits24To31) {
  // Equal channels average to themselves, so the high bits are all that this call can change.
  std::vector<uint32_t> image = Image(Rgb(90, 180, 45));
  At(image, 100, 51) |= 0xA5000000u;
  At(image, 100, 52) |= 0xA5000000u;
  NextFieldWillBe(1);
  ZoomBlurField(8, 7, 311, 192, image.data());
  std::vector<uint32_t> expected = Image(Rgb(90, 180, 45));
  At(expected, 100, 52) |= 0xA5000000u;  // even line: not in the field
  EXPECT_EQ(image, expected);
}

TEST(RasterPolarTable, MatchesSineAndCosine) {
  // If this fails, regenerate plugin/polar_table.cpp with print_polar_table.
  for (int32_t i = 1; i <= kSignalPoints; i++) {
    // Grouped exactly as in the model's PlotSignal. The comparison is for equal doubles, and
    // another order of multiplication could change the last bit.
    double angle = (i * 6.283) * 0.003125;
    // Points count from 1 and the tables from 0, hence i - 1.
    ASSERT_EQ(kPolarCosine[i - 1], Cosine(angle)) << "i = " << i;
    ASSERT_EQ(kPolarSine[i - 1], Sine(angle)) << "i = " << i;
  }
}
