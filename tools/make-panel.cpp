// Generates the plug-in's panel picture, bitmap 101: 464 x 64, 24 bits.
//
//   x   0..159  a 10 x 4 grid of 16 x 16 cells on white, each with a bevelled
//               12 x 12 key cap 2 px in from the cell's left and top edges:
//               two red icon keys (the waveform and the spectrum input) and
//               3..0, then the three letter rows of a French keyboard
//   x 160..415  a grey marble, 256 x 64, that repeats every 64 px across
//   x 416..463  a keypad of 3 x 4 cells, 7 8 9 / 4 5 6 / 1 2 3 / a wide 0
//
// Everything is computed from integer hashes and closed formulas, so every
// build writes the same bytes.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/bmp.h"
#include "tools/font.h"

namespace {

const int kWidth = 464, kHeight = 64;
const int kCell = 16, kCap = 12, kCapInset = 2;
const int kTextureLeft = 160, kTextureWidth = 256, kTexturePeriod = 64;
const int kKeypadLeft = 416;

struct CapColours {
  TextColour face, light, shade, dark, ink;
};
const CapColours kGreyGreen = {{166, 182, 164}, {222, 232, 220}, {124, 142, 124}, {78, 94, 80}, {34, 44, 36}};
const CapColours kRed = {{204, 54, 44}, {246, 150, 138}, {150, 30, 24}, {100, 16, 12}, {255, 244, 236}};

void Put(RgbImage& img, int x, int y, TextColour c) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
  uint8_t* p = &img.rgb[(size_t(y) * img.width + x) * 3];
  p[0] = c.red;
  p[1] = c.green;
  p[2] = c.blue;
}

TextColour Mix(TextColour a, TextColour b, int bWeightOf4) {
  auto mix = [&](uint8_t u, uint8_t v) { return uint8_t((u * (4 - bWeightOf4) + v * bWeightOf4) / 4); };
  return {mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
}

// A cap lit from the top left: a light rim on the top and left, a two-step
// shadow on the bottom and right, corners softened into the white ground.
void DrawCap(RgbImage& img, int left, int top, int width, int height, const CapColours& c) {
  const TextColour white = {255, 255, 255};
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      TextColour colour = c.face;
      if (y == height - 1 || x == width - 1)
        colour = c.dark;
      else if (y == height - 2 || x == width - 2)
        colour = c.shade;
      else if (y == 0 || x == 0)
        colour = c.light;
      Put(img, left + x, top + y, colour);
    }
  // Rounded corners: each corner pixel half-way to the white ground.
  const int cornersX[2] = {0, width - 1}, cornersY[2] = {0, height - 1};
  for (int cx : cornersX)
    for (int cy : cornersY) {
      const uint8_t* p = &img.rgb[(size_t(top + cy) * img.width + left + cx) * 3];
      Put(img, left + cx, top + cy, Mix({p[0], p[1], p[2]}, white, 2));
    }
}

// The glyph sits in the cap's face, which the rims narrow to 9 x 9 from (1, 1).
void DrawKey(RgbImage& img, int left, int top, int width, const char* label, const CapColours& c) {
  DrawCap(img, left, top, width, kCap, c);
  int textLeft = left + 1 + (width - 3 - FontTextWidth(label, 1)) / 2;
  DrawText(img, textLeft, top + 2, label, 1, c.ink);
}

// Icon of the waveform input: a jagged line across the face.
void DrawWaveIcon(RgbImage& img, int left, int top) {
  const int points[][2] = {{1, 5}, {2, 3}, {4, 8}, {5, 2}, {7, 7}, {8, 4}, {9, 6}};
  for (size_t i = 0; i + 1 < sizeof points / sizeof points[0]; i++) {
    int x0 = points[i][0], y0 = points[i][1], x1 = points[i + 1][0], y1 = points[i + 1][1];
    int steps = std::abs(x1 - x0) > std::abs(y1 - y0) ? std::abs(x1 - x0) : std::abs(y1 - y0);
    for (int s = 0; s <= steps; s++) {
      int x = x0 + int(std::lround(double(x1 - x0) * s / steps));
      int y = y0 + int(std::lround(double(y1 - y0) * s / steps));
      Put(img, left + x, top + y, kRed.ink);
    }
  }
}

// Icon of the spectrum input: a row of vertical bars standing on a base.
void DrawBarsIcon(RgbImage& img, int left, int top) {
  const int heights[4] = {4, 7, 5, 3};
  for (int i = 0; i < 4; i++)
    for (int y = 0; y < heights[i]; y++) Put(img, left + 2 + 2 * i, top + 8 - y, kRed.ink);
}

void DrawKeyboard(RgbImage& img) {
  const char* const rows[4][10] = {
      {"", "", "3", "4", "5", "6", "7", "8", "9", "0"},
      {"A", "Z", "E", "R", "T", "Y", "U", "I", "O", "P"},
      {"Q", "S", "D", "F", "G", "H", "J", "K", "L", "M"},
      {"W", "X", "C", "V", "B", "N", ",", ";", ":", "!"},
  };
  for (int row = 0; row < 4; row++)
    for (int column = 0; column < 10; column++) {
      int left = column * kCell + kCapInset, top = row * kCell + kCapInset;
      if (row == 0 && column < 2) {
        DrawCap(img, left, top, kCap, kCap, kRed);
        if (column == 0)
          DrawWaveIcon(img, left, top);
        else
          DrawBarsIcon(img, left, top);
      } else {
        DrawKey(img, left, top, kCap, rows[row][column], kGreyGreen);
      }
    }
}

void DrawKeypad(RgbImage& img) {
  const char* const rows[3][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}};
  for (int row = 0; row < 3; row++)
    for (int column = 0; column < 3; column++)
      DrawKey(img, kKeypadLeft + column * kCell + kCapInset, row * kCell + kCapInset, kCap, rows[row][column],
              kGreyGreen);
  // The 0 key spans the whole last row: 44 x 12 from (418, 50).
  DrawKey(img, kKeypadLeft + kCapInset, 3 * kCell + kCapInset, 3 * kCell - 2 * kCapInset, "0", kGreyGreen);
}

// Value noise on a lattice that wraps, so the marble tiles seamlessly.
double LatticeValue(int x, int y, int period) {
  uint32_t h = uint32_t((x % period + period) % period) * 374761393u + uint32_t((y % period + period) % period) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffff) / 65535.0;
}

double SmoothNoise(double x, double y, int period) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  double fx = x - x0, fy = y - y0;
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  double top = LatticeValue(x0, y0, period) * (1 - fx) + LatticeValue(x0 + 1, y0, period) * fx;
  double bottom = LatticeValue(x0, y0 + 1, period) * (1 - fx) + LatticeValue(x0 + 1, y0 + 1, period) * fx;
  return top * (1 - fy) + bottom * fy;
}

// Octaves of wrapped noise; every octave repeats every 64 px both ways.
double Turbulence(int x, int y) {
  double sum = 0, amplitude = 1;
  for (int cells = 4; cells <= 32; cells *= 2) {
    double scale = double(cells) / kTexturePeriod;
    sum += amplitude * SmoothNoise(x * scale, y * scale, cells);
    amplitude *= 0.5;
  }
  return sum / 1.875;  // the sum of the four amplitudes: back to 0..1
}

void DrawMarble(RgbImage& img) {
  const double pi = 3.14159265358979323846;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kTextureWidth; x++) {
      // Diagonal veins, bent by the turbulence; one vein per period across.
      double phase = 2 * pi * (x + y) / kTexturePeriod + 6.0 * Turbulence(x, y);
      double vein = std::pow(std::fabs(std::sin(phase)), 0.35);  // thin dark veins, broad light stone
      double cloud = SmoothNoise(x / 16.0, y / 16.0, kTexturePeriod / 16) - 0.5;
      double grain = SmoothNoise(x / 2.0, y / 2.0, kTexturePeriod / 2) - 0.5;
      int grey = int(96 + 112 * vein + 44 * cloud + 16 * grain);
      if (grey > 224) grey = 224;  // stays visibly grey against the white keys
      if (grey < 40) grey = 40;
      Put(img, kTextureLeft + x, y, {uint8_t(grey), uint8_t(grey), uint8_t(grey + 4 > 228 ? 228 : grey + 4)});
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make-panel OUT.bmp\n");
    return 2;
  }
  RgbImage img;
  img.width = kWidth;
  img.height = kHeight;
  img.rgb.assign(size_t(img.width) * img.height * 3, 255);
  DrawKeyboard(img);
  DrawMarble(img);
  DrawKeypad(img);
  return WriteFile(argv[1], EncodeBmp24(img)) ? 0 : 1;
}
