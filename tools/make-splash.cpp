// Generates setup's splash picture, bitmap 103: 499 x 343, 8 bits with a
// palette of 256 colours.
//
// A spiral vortex of plasma turns around a point in the upper half, with the
// product's name drawn large across it. The lower part, where the dialog puts
// its three buttons and the notice box (from about line 240 down), fades to a
// dark, quiet blue so that the controls read well over it.
//
// The picture is drawn in true colour first and then mapped onto a fixed
// palette: 4 brightness levels x 56 steps around a colour wheel, plus 32
// entries for the lettering. An ordered (Bayer) dither between neighbouring
// levels and steps keeps the gradients smooth with so few colours.
#include <cmath>
#include <cstdio>

#include "tools/bmp.h"
#include "tools/font.h"

enum {
  kWidth = 499,
  kHeight = 343,
  kHueSteps = 56,
  kLevels = 4,
  kLetterBase = kHueSteps * kLevels,  // 224: the 32 lettering entries follow
  kLetterShades = 24,                 // top-to-bottom gradient of the name
  kShadowIndex = kLetterBase + kLetterShades,
  kOutlineIndex = kShadowIndex + 1,
};

static const double kPi = 3.14159265358979323846;
static const double kLevelBrightness[kLevels] = {0.10, 0.34, 0.64, 1.0};

// Where the dialog's controls begin, in picture lines: 150 dialog units at
// the 8-point font's 13 pixels per 8 units, less a little margin.
static const double kCalmFrom = 228.0;

struct Colour {
  double red, green, blue;
};

// The colour wheel of the plasma: night blue, violet, magenta, ember, gold,
// teal and back, position t in [0, 1).
static Colour Wheel(double t) {
  static const Colour stops[] = {
      {12, 14, 70}, {88, 24, 168}, {214, 40, 170}, {255, 110, 48},
      {255, 214, 96}, {40, 196, 200}, {12, 14, 70},
  };
  const int segments = 6;
  t -= std::floor(t);
  double position = t * segments;
  int i = int(position);
  double f = position - i;
  const Colour& a = stops[i];
  const Colour& b = stops[i + 1];
  return {a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f,
          a.blue + (b.blue - a.blue) * f};
}

static const int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

static void BuildPalette(PalettedImage& img) {
  for (int level = 0; level < kLevels; level++)
    for (int step = 0; step < kHueSteps; step++) {
      Colour c = Wheel(double(step) / kHueSteps);
      uint8_t* p = img.palette[level * kHueSteps + step];
      p[0] = uint8_t(c.red * kLevelBrightness[level]);
      p[1] = uint8_t(c.green * kLevelBrightness[level]);
      p[2] = uint8_t(c.blue * kLevelBrightness[level]);
    }
  // The name: white at the top warming to gold at the bottom.
  for (int i = 0; i < kLetterShades; i++) {
    double f = double(i) / (kLetterShades - 1);
    uint8_t* p = img.palette[kLetterBase + i];
    p[0] = 255;
    p[1] = uint8_t(250 - 70 * f);
    p[2] = uint8_t(240 - 190 * f);
  }
  uint8_t* shadow = img.palette[kShadowIndex];
  shadow[0] = 6, shadow[1] = 4, shadow[2] = 24;
  uint8_t* outline = img.palette[kOutlineIndex];
  outline[0] = 60, outline[1] = 10, outline[2] = 90;
}

// Hue position (in wheel turns) and brightness (0 to 1) of the plasma at a
// pixel: spiral arms that wind tighter towards the eye, stirred by two
// slower interference patterns.
static void Plasma(int x, int y, double& hue, double& brightness) {
  const double eyeX = 262.0, eyeY = 112.0;
  double dx = x - eyeX, dy = (y - eyeY) * 1.15;
  double radius = std::sqrt(dx * dx + dy * dy) + 1.0;
  double angle = std::atan2(dy, dx);
  double swirl = angle * 3.0 + std::log(radius) * 5.2;
  double ripple = std::sin(x * 0.031 + std::sin(y * 0.023) * 2.0) + std::sin((x + y) * 0.017);
  double arms = 0.5 + 0.5 * std::cos(swirl + ripple * 0.6);
  hue = swirl / (2 * kPi) * 0.35 + radius / 620.0 + ripple * 0.08;
  double glow = std::exp(-radius / 95.0);  // the bright eye
  double reach = 1.0 / (1.0 + std::pow(radius / 260.0, 3.0));
  brightness = (0.25 + 0.75 * arms * arms) * (0.45 + 0.55 * reach) + glow * 0.9;
  // Fade the lower part to a dark, quiet blue under the controls.
  if (y > kCalmFrom - 40) {
    double f = std::fmin(1.0, (y - (kCalmFrom - 40)) / 60.0);
    brightness = brightness * (1.0 - f) + (0.18 + 0.08 * arms) * f;
    hue = hue * (1.0 - f) + (0.02 + 0.03 * arms) * f;
  }
  if (brightness > 1.0) brightness = 1.0;
}

static uint8_t Dithered(int x, int y, double hue, double brightness) {
  double threshold = (kBayer4[y & 3][x & 3] + 0.5) / 16.0;
  hue -= std::floor(hue);
  double hueScaled = hue * kHueSteps;
  int step = int(hueScaled);
  if (hueScaled - step > threshold) step++;
  step %= kHueSteps;
  // Place brightness between the two nearest levels.
  int level = 0;
  while (level + 1 < kLevels && brightness > kLevelBrightness[level + 1]) level++;
  if (level + 1 < kLevels) {
    double low = kLevelBrightness[level], high = kLevelBrightness[level + 1];
    double f = (brightness - low) / (high - low);
    if (f > 1.0 - threshold) level++;
  }
  return uint8_t(level * kHueSteps + step);
}

static void DrawName(PalettedImage& img) {
  const char* name = "quorvantide";
  const int scale = 7;
  int width = FontTextWidth(name, scale);
  int left = (kWidth - width) / 2;
  int top = 138;
  int height = kFontGlyphHeight * scale;
  // A soft drop shadow and a one-pixel dark outline lift the name off the plasma.
  DrawText(img, left + 4, top + 5, name, scale, uint8_t(kShadowIndex));
  for (int oy = -2; oy <= 2; oy++)
    for (int ox = -2; ox <= 2; ox++)
      if (ox || oy) DrawText(img, left + ox, top + oy, name, scale, uint8_t(kOutlineIndex));
  // The face, shaded by line: drawn into a mask first, then coloured.
  PalettedImage mask;
  mask.width = kWidth;
  mask.height = kHeight;
  mask.index.assign(img.index.size(), 0);
  DrawText(mask, left, top, name, scale, 1);
  for (int y = top; y < top + height; y++)
    for (int x = 0; x < kWidth; x++) {
      size_t at = size_t(y) * kWidth + x;
      if (mask.index[at]) img.index[at] = uint8_t(kLetterBase + (y - top) * (kLetterShades - 1) / (height - 1));
    }
  const char* tagline = "live video, played like an instrument";
  int tagScale = 2;
  int tagLeft = (kWidth - FontTextWidth(tagline, tagScale)) / 2;
  DrawText(img, tagLeft + 1, top + height + 15, tagline, tagScale, uint8_t(kShadowIndex));
  DrawText(img, tagLeft, top + height + 14, tagline, tagScale, uint8_t(kLetterBase + 4));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make-splash OUT.bmp\n");
    return 2;
  }
  PalettedImage img;
  img.width = kWidth;
  img.height = kHeight;
  img.index.assign(size_t(kWidth) * kHeight, 0);
  BuildPalette(img);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      double hue, brightness;
      Plasma(x, y, hue, brightness);
      img.index[size_t(y) * kWidth + x] = Dithered(x, y, hue, brightness);
    }
  DrawName(img);
  return WriteFile(argv[1], EncodeBmp8(img)) ? 0 : 1;
}
