// PlotPoint, PlotSignal, ZoomBlurField.
#include "plugin/raster.h"

#include "plugin/frame.h"
#include "plugin/polar_table.h"
#include "plugin/sine.h"
#include "plugin/truncate.h"

#if defined(__SSE2__)
#include <emmintrin.h>  // the DLL may assume SSE2 and nothing newer
#endif

uint8_t fieldParity = 0;

void PlotPoint(uint32_t* image, int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || x >= kImageWidth || y < 0 || y >= kImageHeight) return;
  image[y * kImageWidth + x] = colour;
}

// Constants of the polar figure. They are what the effect has always used,
// not their textbook neighbours: 6.283 for a turn (not 2 pi), and scales a
// few ulps off 1.25 and 0.78125.
static const double kAngleFactor = 6.283;
static const double kAngleScale = 0.003125;
static const double kHorizontalScale = 1.2499999813735487;
static const double kVerticalScale = 0.7812500174622987;
static const double kHorizontalOffset = 320.0;
static const double kVerticalOffset = 200.0;

// 0.8 in 16.16 fixed point, truncated (not rounded): point i reads entry
// floor(52428 (i - 1) / 65536), which reaches 253 at i = 318.
static const uint32_t kReadStep = 52428;

// Point i from the cosine and sine of its angle. X and Y are positive
// (1.25 < X < 638.75, 0.78 < Y < 399.22), so the truncations are floors and
// the halves land inside the image.
static inline RasterPoint PolarPoint(double cosine, double sine, uint32_t value) {
  double v = value;
  double column = (cosine * v) * kHorizontalScale + kHorizontalOffset;
  double line = (sine * v) * kVerticalScale + kVerticalOffset;
  return RasterPoint{Truncate(column) / 2, Truncate(line) / 2};
}

RasterPoint SignalPoint(int32_t i, uint32_t value) {
  double angle = (i * kAngleFactor) * kAngleScale;
  return PolarPoint(Cosine(angle), Sine(angle), value);
}

void PlotSignal(const uint8_t* signalRow, uint32_t* image, uint32_t colour) {
  // The angles are fixed, so their cosines and sines come from a table.
  uint32_t readPosition = 0;
  for (int32_t i = 1; i <= kSignalPoints; i++, readPosition += kReadStep) {
    RasterPoint p = PolarPoint(kPolarCosine[i - 1], kPolarSine[i - 1], signalRow[readPosition >> 16]);
    PlotPoint(image, p.x, p.y, colour);
  }
}

static int32_t Clamp(int32_t v, int32_t highest) { return v < 0 ? 0 : (v > highest ? highest : v); }

// The truncating average of two pixels, channel by channel, with bits 24-31
// cleared: a & b plus half of a ^ b, where the mask drops each channel's low
// bit before the shift so that no bit crosses into the channel below.
static inline uint32_t AveragePixels(uint32_t a, uint32_t b) {
  return ((a & b) + (((a ^ b) & 0xFEFEFEu) >> 1)) & 0xFFFFFFu;
}

// One destination line from a different source line: the source is not
// written while this line is, so the order inside the line does not matter
// and four pixels can be averaged at once.
#if defined(__SSE2__)
static void BlendLine(uint32_t* __restrict destination, const uint32_t* __restrict source,
                      const uint16_t* sourceColumn) {
  const __m128i lowBitsCleared = _mm_set1_epi32(0xFEFEFE);
  const __m128i colourBits = _mm_set1_epi32(0xFFFFFF);
  for (int x = 0; x < kImageWidth; x += 4) {
    const uint16_t* column = sourceColumn + x;
    __m128i a = _mm_set_epi32(static_cast<int>(source[column[3]]), static_cast<int>(source[column[2]]),
                              static_cast<int>(source[column[1]]), static_cast<int>(source[column[0]]));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + x));
    __m128i halfDifference = _mm_srli_epi32(_mm_and_si128(_mm_xor_si128(a, b), lowBitsCleared), 1);
    __m128i average = _mm_and_si128(_mm_add_epi32(_mm_and_si128(a, b), halfDifference), colourBits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x), average);
  }
}
#else
static void BlendLine(uint32_t* __restrict destination, const uint32_t* __restrict source,
                      const uint16_t* sourceColumn) {
  for (int x = 0; x < kImageWidth; x++)
    destination[x] = AveragePixels(source[sourceColumn[x]], destination[x]);
}
#endif

// The destination line is its own source line: pixel x reads column
// sourceColumn[x], which may lie left of x and so hold this call's new value.
// Strict left-to-right order, reads through the same pointer.
static void BlendLineInPlace(uint32_t* line, const uint16_t* sourceColumn) {
  for (int x = 0; x < kImageWidth; x++) line[x] = AveragePixels(line[sourceColumn[x]], line[x]);
}

void ZoomBlurField(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t* image) {
  x0 = Clamp(x0, kImageWidth - 1);
  x1 = Clamp(x1, kImageWidth - 1);
  y0 = Clamp(y0, kImageHeight - 1);
  y1 = Clamp(y1, kImageHeight - 1);
  // An empty rectangle is skipped. So is an inverted one, which the renderer
  // never passes: the unsigned steps below would wrap and read outside the
  // image, so it is treated as empty and the field alternation stays put.
  if (x1 <= x0 || y1 <= y0) return;

  // 12 fraction bits; both below 4096, so the pass magnifies and the source
  // columns run from x0 to at most x1 - 1 without skipping one.
  uint32_t stepX = (static_cast<uint32_t>(x1 - x0) * 4096u) / kImageWidth;
  uint32_t stepY = (static_cast<uint32_t>(y1 - y0) * 4096u) / kImageHeight;
  uint32_t parity = 1u - fieldParity;

  uint16_t sourceColumn[kImageWidth];
  uint32_t columnPosition = static_cast<uint32_t>(x0) * 4096u;
  for (int x = 0; x < kImageWidth; x++, columnPosition += stepX)
    sourceColumn[x] = static_cast<uint16_t>(columnPosition >> 12);

  // Source and destination are one image and the lines go top down, so a
  // source line of this field above the destination has already been
  // rewritten by this call and is read with its new values; that is part of
  // the effect's look. Only a source line equal to the destination line needs
  // the in-place order.
  uint32_t linePosition = static_cast<uint32_t>(y0) * 4096u + parity * stepY;
  for (uint32_t y = parity; y < kImageHeight; y += 2, linePosition += 2 * stepY) {
    uint32_t sourceLine = linePosition >> 12;
    uint32_t* destination = image + y * kImageWidth;
    if (sourceLine == y)
      BlendLineInPlace(destination, sourceColumn);
    else
      BlendLine(destination, image + sourceLine * kImageWidth, sourceColumn);
  }
  fieldParity = static_cast<uint8_t>(parity);
}
