// The generated panel picture, bitmap 101: its file format and the pixels
// that its layout fixes. The copy inside vortafen.dll is checked under Wine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/font.h"

namespace {

// Reads the generated BMP file into memory once and checks its header fields and pixels against
// the expected layout. Every pixel test goes through Picture::At, which hides the bottom-up,
// blue-first storage, and the colour predicates turn exact values into tolerant classes. From left
// to right the picture holds ten 16-pixel key columns, a texture from x 160 to 415, and a keypad
// from 416. The key tests share two helpers, one for the white margins of a cell and one for a cap
// with its character.
struct Rgb {
  int red, green, blue;
};

struct Picture {
  std::vector<uint8_t> file;
  uint32_t U32(size_t offset) const {
    // Little-endian: bytes 36 5C 01 00 (hex) give 0x15C36, or 89142. The top byte is widened to
    // unsigned first, because shifting a value of 128 or more left by 24 would overflow int.
    return file[offset] | file[offset + 1] << 8 | file[offset + 2] << 16 | uint32_t(file[offset + 3]) << 24;
  }
  uint16_t U16(size_t offset) const { return uint16_t(file[offset] | file[offset + 1] << 8); }
  // x from the left, y from the top; the rows are stored bottom-up.
  Rgb At(int x, int y) const {
    // Pixels start at byte 54, after the 14-byte file header and the 40-byte info header. At(0, 0)
    // is in the last stored row: 54 + 63 * 1392 = 87750. Neither coordinate is checked, so callers
    // must stay within 464 x 64.
    size_t p = 54 + size_t(63 - y) * 464 * 3 + size_t(x) * 3;
    return {file[p + 2], file[p + 1], file[p]};
  }
};

bool IsWhite(Rgb c) { return c.red == 255 && c.green == 255 && c.blue == 255; }
// Green must lead both other channels by at least 9, so neutral greys and white never pass.
bool IsGreyGreen(Rgb c) { return c.green > c.red + 8 && c.green > c.blue + 8 && c.green < 230 && c.green > 100; }
bool IsRed(Rgb c) { return c.red > 150 && c.green < 100 && c.blue < 100; }
bool IsDark(Rgb c) { return c.red + c.green + c.blue < 200; }
// The sum can reach 765; a grey of 200 in each channel gives 600 and just fails, while white
// passes.
bool IsLight(Rgb c) { return c.red + c.green + c.blue > 600; }

class Panel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Binary mode matters on Windows, where text mode would alter line-end bytes and could stop
    // early at a 0x1A.
    FILE* f = fopen(VORTAFEN_PANEL_BMP, "rb");
    ASSERT_NE(f, nullptr) << VORTAFEN_PANEL_BMP;
    // An int, so that a pixel byte of 255 is not mistaken for EOF.
    int c;
    while ((c = fgetc(f)) != EOF) picture.file.push_back(uint8_t(c));
    fclose(f);
  }
  // Stops a test before it starts if the file is short, since U16, U32 and At index the vector
  // without bounds checks.
  void SetUp() override { ASSERT_EQ(picture.file.size(), 54u + 464u * 3u * 64u); }
  static Picture picture;
};
Picture Panel::picture;

TEST_F(Panel, HeaderIsAnUncompressedBottomUpDibAt72Dpi) {
  EXPECT_EQ(picture.file[0], 'B');
  EXPECT_EQ(picture.file[1], 'M');
  EXPECT_EQ(picture.U32(2), 89142u) << "file size";
  EXPECT_EQ(picture.U32(10), 54u) << "no colour table before the pixels";
  EXPECT_EQ(picture.U32(14), 40u) << "BITMAPINFOHEADER";
  EXPECT_EQ(int32_t(picture.U32(18)), 464);
  EXPECT_EQ(int32_t(picture.U32(22)), 64) << "positive height: bottom-up";
  EXPECT_EQ(picture.U16(26), 1) << "planes";
  EXPECT_EQ(picture.U16(28), 24) << "bits per pixel";
  EXPECT_EQ(picture.U32(30), 0u) << "BI_RGB";
  EXPECT_EQ(picture.U32(34), 464u * 3u * 64u) << "image bytes (rows need no padding)";
  EXPECT_EQ(picture.U32(38), 2834u);
  EXPECT_EQ(picture.U32(42), 2834u);
  EXPECT_EQ(picture.U32(46), 0u) << "colours used";
}

// Each 16 x 16 cell: a 2-pixel white margin on the left and top, the 12 x 12
// cap, a 2-pixel white margin on the right and bottom.
void ExpectCellGround(const Picture& p, int cellLeft, int cellTop) {
  // Each step checks one pixel on two rows and two columns at both ends of the cell, so sixteen
  // steps cover the whole frame.
  for (int i = 0; i < 16; i++) {
    for (int edge : {0, 1, 14, 15}) {
      EXPECT_TRUE(IsWhite(p.At(cellLeft + i, cellTop + edge))) << cellLeft + i << "," << cellTop + edge;
      EXPECT_TRUE(IsWhite(p.At(cellLeft + edge, cellTop + i))) << cellLeft + edge << "," << cellTop + i;
    }
  }
}

TEST_F(Panel, KeyCellsHaveAWhiteGroundAroundTheCap) {
  for (int row = 0; row < 4; row++)
    for (int column = 0; column < 10; column++) ExpectCellGround(picture, column * 16, row * 16);
  // Only three rows here: the fourth holds the wide zero, whose cap runs across the cell borders.
  for (int row = 0; row < 3; row++)
    for (int column = 0; column < 3; column++) ExpectCellGround(picture, 416 + column * 16, row * 16);
}

// The face of a cap, inside its rims, is grey-green and shows the key's
// character in our font with its top-left at (3, 2) of the cap.
void ExpectKey(const Picture& p, int capLeft, int capTop, int capWidth, char label) {
  SCOPED_TRACE(testing::Message() << "key '" << label << "' at " << capLeft << "," << capTop);
  EXPECT_TRUE(IsGreyGreen(p.At(capLeft + 1, capTop + 1)));
  EXPECT_TRUE(IsGreyGreen(p.At(capLeft + capWidth - 3, capTop + 9)));
  // Centres the glyph between the one-pixel left rim and the right edge, so the same formula
  // serves the 12-pixel caps and the 44-pixel zero.
  int glyphLeft = capLeft + 1 + (capWidth - 3 - kFontGlyphWidth) / 2;
  const uint8_t* rows = FontGlyph(label);
  for (int y = 0; y < kFontGlyphHeight; y++)
    for (int x = 0; x < kFontGlyphWidth; x++) {
      // The leftmost pixel is the highest of the glyph's kFontGlyphWidth bits, the rightmost is
      // bit 0.
      bool ink = (rows[y] >> (kFontGlyphWidth - 1 - x)) & 1;
      Rgb c = p.At(glyphLeft + x, capTop + 2 + y);
      // Works both ways: missing ink fails, and so does a dark pixel where the font has none.
      EXPECT_EQ(IsDark(c), ink) << "glyph pixel " << x << "," << y;
      if (!ink) EXPECT_TRUE(IsGreyGreen(c)) << "glyph pixel " << x << "," << y;
    }
  // Lit from the top left: a light rim above, a dark one below.
  Rgb top = p.At(capLeft + capWidth / 2, capTop), bottom = p.At(capLeft + capWidth / 2, capTop + 11);
  EXPECT_GT(top.red + top.green + top.blue, bottom.red + bottom.green + bottom.blue + 150);
}

TEST_F(Panel, KeyboardShowsTheAzertyRows) {
  // The two blanks stand for the icon keys, which have their own test. Row 0 therefore starts at
  // column 2, with '3' on the cap at x 34, y 2.
  const char* rows[4] = {"  34567890", "AZERTYUIOP", "QSDFGHJKLM", "WXCVBN,;:!"};
  for (int row = 0; row < 4; row++)
    for (int column = row == 0 ? 2 : 0; column < 10; column++)
      ExpectKey(picture, column * 16 + 2, row * 16 + 2, 12, rows[row][column]);
}

TEST_F(Panel, TheTwoIconKeysAreRedWithALightIcon) {
  for (int column = 0; column < 2; column++) {
    int left = column * 16 + 2, top = 2, icon = 0;
    EXPECT_TRUE(IsRed(picture.At(left + 1, top + 1))) << "key " << column;
    for (int y = 1; y < 10; y++)
      for (int x = 1; x < 10; x++) icon += IsLight(picture.At(left + x, top + y));
    // At least 10 of the 81 pixels examined must be light; the shape of the icon is left open.
    EXPECT_GE(icon, 10) << "key " << column;
  }
}

TEST_F(Panel, KeypadHasNineKeysAndAWideZero) {
  const char* rows[3] = {"789", "456", "123"};
  for (int row = 0; row < 3; row++)
    for (int column = 0; column < 3; column++)
      ExpectKey(picture, 416 + column * 16 + 2, row * 16 + 2, 12, rows[row][column]);
  ExpectKey(picture, 418, 50, 44, '0');
  // The wide key is one cap from x 418 to 461, y 50 to 61, on white.
  for (int x = 418; x <= 461; x++) {
    // Three separate caps would leave white at x 430 to 433, so this row shows that the key is a
    // single piece.
    EXPECT_FALSE(IsWhite(picture.At(x, 55))) << x;
    for (int y : {48, 49, 62, 63}) EXPECT_TRUE(IsWhite(picture.At(x, y))) << x << "," << y;
  }
  for (int y = 48; y < 64; y++)
    for (int x : {416, 417, 462, 463}) EXPECT_TRUE(IsWhite(picture.At(x, y))) << x << "," << y;
}

TEST_F(Panel, TextureIsGreyMarbleRepeatingEvery64Pixels) {
  // Sums of brightness differences between columns 64 and 32 apart. Green alone serves as
  // brightness, as the channels are held close together below.
  long sameAt64 = 0, sameAt32 = 0;
  int darkest = 255, lightest = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 160; x < 416; x++) {
      Rgb c = picture.At(x, y);
      ASSERT_FALSE(IsWhite(c)) << x << "," << y;
      ASSERT_LE(abs(c.red - c.green) + abs(c.green - c.blue), 12) << "grey at " << x << "," << y;
      darkest = c.green < darkest ? c.green : darkest;
      lightest = c.green > lightest ? c.green : lightest;
      if (x + 64 < 416) sameAt64 += abs(c.green - picture.At(x + 64, y).green);
      if (x + 32 < 416) sameAt32 += abs(c.green - picture.At(x + 32, y).green);
    }
  EXPECT_GT(lightest - darkest, 80) << "veins against lighter stone";
  // The sums cover 192 and 224 columns, so the average difference at 64 must be under about 0.29
  // of that at 32. A flat texture, or one that repeats exactly every 32 pixels, fails because the
  // right side is then 0.
  EXPECT_LT(sameAt64 * 4, sameAt32) << "columns 64 apart match far better than 32 apart";
}

}  // namespace
