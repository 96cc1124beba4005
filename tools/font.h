// A 5 x 7 bitmap font for the picture generators (header only, stb manner).
//
// API: FontGlyph(c) -> 7 rows, top first; bit (4 - x) of a row is the pixel in
//      column x, so a row reads like the glyph when written in binary.
//      FontTextWidth(text, scale) -> pixels a DrawText call covers across.
//      DrawText(RgbImage&, x, y, text, scale, colour) and
//      DrawText(PalettedImage&, x, y, text, scale, index) draw text with its
//      top-left at (x, y), each font pixel a scale x scale block, glyphs
//      kFontAdvance * scale apart; pixels outside the image are skipped.
//
// Covered: space, 0-9, A-Z, a-z and . , ; : ! ? ' " - + / ( ) & @ % * < > =
// _ # [ ]. Any other character draws as a hollow box, so a missing glyph shows
// in the picture instead of vanishing.
#pragma once
#include <cstdint>

#include "tools/bmp.h"

// Turns text into pixels for the generators' images without any font library. Each character is
// looked up in a constant table, its rows are walked bit by bit, and every set bit becomes a
// square block of pixels. One templated routine holds the layout and the clipping, and the two
// DrawText overloads give it only a small function that stores a pixel in their kind of image.
// Measuring uses the same advance as drawing, so a caller can centre text by calling FontTextWidth
// first. Nothing here allocates or keeps state between calls.
enum { kFontGlyphWidth = 5, kFontGlyphHeight = 7, kFontAdvance = 6 };

// Callers fill this by position with brace lists such as {255, 244, 236}, so the order of the
// fields matters: swapping two would change colours without a compile error.
struct TextColour {
  uint8_t red, green, blue;
};

namespace font_detail {
// One table entry, found by its character and not by its position, so entries can be added or
// moved freely. If a character appeared twice, the earlier entry would win.
struct Glyph {
  char c;
  // Only the low five bits of a row are looked at; the largest shift in DrawWith is 4, so bits 5
  // to 7 have no effect.
  uint8_t rows[kFontGlyphHeight];
};

// clang-format off
static const Glyph kGlyphs[] = {
  {' ', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000}},
  {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
  {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
  {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
  {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
  {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
  {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
  {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
  {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
  {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
  {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
  {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
  {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
  {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
  {'D', {0b11100, 0b10010, 0b10001, 0b10001, 0b10001, 0b10010, 0b11100}},
  {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
  {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
  {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
  {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
  {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
  {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
  {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
  {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
  {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
  {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
  {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
  {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
  {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
  {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
  {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
  {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
  {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
  {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
  {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
  {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
  {'Y', {0b10001, 0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100}},
  {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
  {'a', {0b00000, 0b00000, 0b01110, 0b00001, 0b01111, 0b10001, 0b01111}},
  {'b', {0b10000, 0b10000, 0b10110, 0b11001, 0b10001, 0b10001, 0b11110}},
  {'c', {0b00000, 0b00000, 0b01110, 0b10000, 0b10000, 0b10001, 0b01110}},
  {'d', {0b00001, 0b00001, 0b01101, 0b10011, 0b10001, 0b10001, 0b01111}},
  {'e', {0b00000, 0b00000, 0b01110, 0b10001, 0b11111, 0b10000, 0b01110}},
  {'f', {0b00110, 0b01001, 0b01000, 0b11100, 0b01000, 0b01000, 0b01000}},
  {'g', {0b00000, 0b01111, 0b10001, 0b10001, 0b01111, 0b00001, 0b01110}},
  {'h', {0b10000, 0b10000, 0b10110, 0b11001, 0b10001, 0b10001, 0b10001}},
  {'i', {0b00100, 0b00000, 0b01100, 0b00100, 0b00100, 0b00100, 0b01110}},
  {'j', {0b00010, 0b00000, 0b00110, 0b00010, 0b00010, 0b10010, 0b01100}},
  {'k', {0b10000, 0b10000, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010}},
  {'l', {0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
  {'m', {0b00000, 0b00000, 0b11010, 0b10101, 0b10101, 0b10001, 0b10001}},
  {'n', {0b00000, 0b00000, 0b10110, 0b11001, 0b10001, 0b10001, 0b10001}},
  {'o', {0b00000, 0b00000, 0b01110, 0b10001, 0b10001, 0b10001, 0b01110}},
  {'p', {0b00000, 0b00000, 0b11110, 0b10001, 0b11110, 0b10000, 0b10000}},
  {'q', {0b00000, 0b00000, 0b01101, 0b10011, 0b01111, 0b00001, 0b00001}},
  {'r', {0b00000, 0b00000, 0b10110, 0b11001, 0b10000, 0b10000, 0b10000}},
  {'s', {0b00000, 0b00000, 0b01110, 0b10000, 0b01110, 0b00001, 0b11110}},
  {'t', {0b01000, 0b01000, 0b11100, 0b01000, 0b01000, 0b01001, 0b00110}},
  {'u', {0b00000, 0b00000, 0b10001, 0b10001, 0b10001, 0b10011, 0b01101}},
  {'v', {0b00000, 0b00000, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
  {'w', {0b00000, 0b00000, 0b10001, 0b10001, 0b10101, 0b10101, 0b01010}},
  {'x', {0b00000, 0b00000, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001}},
  {'y', {0b00000, 0b00000, 0b10001, 0b10001, 0b01111, 0b00001, 0b01110}},
  {'z', {0b00000, 0b00000, 0b11111, 0b00010, 0b00100, 0b01000, 0b11111}},
  {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
  {',', {0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b00100, 0b01000}},
  {';', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b00100, 0b01000}},
  {':', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b01100, 0b00000}},
  {'!', {0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00000, 0b00100}},
  {'?', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b00000, 0b00100}},
  {'\'', {0b01100, 0b00100, 0b01000, 0b00000, 0b00000, 0b00000, 0b00000}},
  {'"', {0b01010, 0b01010, 0b01010, 0b00000, 0b00000, 0b00000, 0b00000}},
  {'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
  {'+', {0b00000, 0b00100, 0b00100, 0b11111, 0b00100, 0b00100, 0b00000}},
  {'/', {0b00000, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b00000}},
  {'(', {0b00010, 0b00100, 0b01000, 0b01000, 0b01000, 0b00100, 0b00010}},
  {')', {0b01000, 0b00100, 0b00010, 0b00010, 0b00010, 0b00100, 0b01000}},
  {'&', {0b01100, 0b10010, 0b10100, 0b01000, 0b10101, 0b10010, 0b01101}},
  {'@', {0b01110, 0b10001, 0b00001, 0b01101, 0b10101, 0b10101, 0b01110}},
  {'%', {0b11000, 0b11001, 0b00010, 0b00100, 0b01000, 0b10011, 0b00011}},
  {'*', {0b00000, 0b00100, 0b10101, 0b01110, 0b10101, 0b00100, 0b00000}},
  {'<', {0b00010, 0b00100, 0b01000, 0b10000, 0b01000, 0b00100, 0b00010}},
  {'>', {0b01000, 0b00100, 0b00010, 0b00001, 0b00010, 0b00100, 0b01000}},
  {'=', {0b00000, 0b00000, 0b11111, 0b00000, 0b11111, 0b00000, 0b00000}},
  {'_', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b11111}},
  {'#', {0b01010, 0b01010, 0b11111, 0b01010, 0b11111, 0b01010, 0b01010}},
  {'[', {0b01110, 0b01000, 0b01000, 0b01000, 0b01000, 0b01000, 0b01110}},
  {']', {0b01110, 0b00010, 0b00010, 0b00010, 0b00010, 0b00010, 0b01110}},
};
// Kept outside the table because it stands for no single character; it has the same seven rows, so
// DrawWith treats it like any other glyph.
static const uint8_t kMissingGlyph[kFontGlyphHeight] = {0b11111, 0b10001, 0b10001, 0b10001,
                                                        0b10001, 0b10001, 0b11111};
// clang-format on

}  // namespace font_detail

// The 7 rows of c's glyph; the hollow box for a character the font lacks.
inline const uint8_t* FontGlyph(char c) {
  // The entry must be bound by reference: the returned pointer leads into the static table and
  // stays valid, whereas a copy would be gone on return. The search is linear and case-sensitive,
  // with separate entries for 'A' and 'a'.
  for (const font_detail::Glyph& g : font_detail::kGlyphs)
    if (g.c == c) return g.rows;
  // The result is therefore never null, and DrawWith can read the rows without a check.
  return font_detail::kMissingGlyph;
}

namespace font_detail {
// Plot is called as plot(px, py), only with coordinates inside width x height. The text must end
// in a zero byte. There is no line breaking: a newline has no entry and shows as a box.
template <typename Plot>
inline void DrawWith(int width, int height, int x, int y, const char* text, int scale, Plot plot) {
  for (int i = 0; text[i]; i++) {
    const uint8_t* rows = FontGlyph(text[i]);
    // The position comes from the character's index, so spaces and missing glyphs take up a full
    // advance too. At scale 7 with x = 22, the third character (i = 2) starts at 22 + 2 * 6 * 7 =
    // 106.
    int left = x + i * kFontAdvance * scale;
    for (int row = 0; row < kFontGlyphHeight; row++)
      for (int column = 0; column < kFontGlyphWidth; column++) {
        // Column 0 is the highest of the five bits. For the row 0b10011, column 0 shifts by 4 and
        // gives 1, column 1 shifts by 3 and gives 0. Clear bits are skipped, so the background
        // shows through.
        if (!((rows[row] >> (kFontGlyphWidth - 1 - column)) & 1)) continue;
        // With a scale of zero or less these loops do not run and nothing is drawn.
        for (int dy = 0; dy < scale; dy++)
          for (int dx = 0; dx < scale; dx++) {
            int px = left + column * scale + dx, py = y + row * scale + dy;
            // The plot functions index their buffers unchecked, so this test is what keeps writes
            // in bounds. Testing each pixel lets a glyph be cut off at any edge, and negative
            // values must be stopped before the conversion to size_t would make them huge.
            if (px >= 0 && py >= 0 && px < width && py < height) plot(px, py);
          }
      }
  }
}
}  // namespace font_detail

// Width in pixels of text drawn at scale: no gap after the last glyph.
inline int FontTextWidth(const char* text, int scale) {
  int n = 0;
  while (text[n]) n++;
  // Eleven characters at scale 7 give (11 * 6 - 1) * 7 = 455. Empty text needs its own case, since
  // the formula would give -scale.
  return n ? (n * kFontAdvance - (kFontAdvance - kFontGlyphWidth)) * scale : 0;
}

// Set pixels overwrite what was there, without blending. The rgb buffer must already hold width *
// height * 3 bytes.
inline void DrawText(RgbImage& image, int x, int y, const char* text, int scale, TextColour colour) {
  font_detail::DrawWith(image.width, image.height, x, y, text, scale, [&](int px, int py) {
    // Widening py first makes the multiplication run in size_t. In an image 464 wide, pixel (2, 1)
    // starts at byte (464 + 2) * 3 = 1398.
    uint8_t* p = &image.rgb[(size_t(py) * image.width + px) * 3];
    p[0] = colour.red;
    p[1] = colour.green;
    p[2] = colour.blue;
  });
}

// Stores one palette index per pixel and leaves the palette alone, so an image without palette
// colours can serve as a mask. The index buffer must already hold width * height entries.
inline void DrawText(PalettedImage& image, int x, int y, const char* text, int scale, uint8_t index) {
  font_detail::DrawWith(image.width, image.height, x, y, text, scale,
                        [&](int px, int py) { image.index[size_t(py) * image.width + px] = index; });
}
