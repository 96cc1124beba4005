// Enlargement and the contact sheet.
#include "preview/picture.h"

#include <cstring>

#include "plugin/frame.h"

static const uint32_t kSheetBackground = 0x202020;

void ScaleNearest(const uint32_t* image, int scale, uint32_t* dst) {
  const int width = kImageWidth * scale;
  for (int y = 0; y < kImageHeight; y++) {
    uint32_t* line = dst + static_cast<size_t>(y) * scale * width;
    const uint32_t* source = image + y * kImageWidth;
    for (int x = 0; x < kImageWidth; x++)
      for (int k = 0; k < scale; k++) line[x * scale + k] = source[x];
    for (int k = 1; k < scale; k++) memcpy(line + k * width, line, sizeof(uint32_t) * width);
  }
}

void RgbToYuv(uint32_t colour, int* y, int* u, int* v) {
  const int r = (colour >> 16) & 255, g = (colour >> 8) & 255, b = colour & 255;
  // BT.601's matrix scaled to 16.16 fixed point, each chroma row summing to
  // zero so that greys have no colour. 32768 rounds; the chroma offset 128 is
  // added before the shift so that the sum is never negative.
  *y = ((16829 * r + 33039 * g + 6416 * b + 32768) >> 16) + 16;
  *u = (-9714 * r - 19070 * g + 28784 * b + 32768 + (128 << 16)) >> 16;
  *v = (28784 * r - 24103 * g - 4681 * b + 32768 + (128 << 16)) >> 16;
}

void ScaleToYuv420(const uint32_t* image, int scale, uint8_t* dst) {
  std::vector<uint8_t> luma(kImagePixels), blue(kImagePixels), red(kImagePixels);
  for (int i = 0; i < kImagePixels; i++) {
    int y, u, v;
    RgbToYuv(image[i], &y, &u, &v);
    luma[i] = static_cast<uint8_t>(y);
    blue[i] = static_cast<uint8_t>(u);
    red[i] = static_cast<uint8_t>(v);
  }
  const int width = kImageWidth * scale, height = kImageHeight * scale;
  uint8_t* lumaPlane = dst;
  for (int y = 0; y < height; y++) {
    const uint8_t* source = &luma[static_cast<size_t>(y / scale) * kImageWidth];
    uint8_t* line = lumaPlane + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; x++) line[x] = source[x / scale];
  }
  uint8_t* bluePlane = dst + static_cast<size_t>(width) * height;
  uint8_t* redPlane = bluePlane + static_cast<size_t>(width / 2) * (height / 2);
  for (int cy = 0; cy < height / 2; cy++) {
    const int top = (2 * cy) / scale * kImageWidth, bottom = (2 * cy + 1) / scale * kImageWidth;
    for (int cx = 0; cx < width / 2; cx++) {
      const int left = (2 * cx) / scale, right = (2 * cx + 1) / scale;
      const size_t at = static_cast<size_t>(cy) * (width / 2) + cx;
      bluePlane[at] = static_cast<uint8_t>(
          (blue[top + left] + blue[top + right] + blue[bottom + left] + blue[bottom + right] + 2) >> 2);
      redPlane[at] = static_cast<uint8_t>(
          (red[top + left] + red[top + right] + red[bottom + left] + red[bottom + right] + 2) >> 2);
    }
  }
}

void PlanContactSheet(long frameCount, ContactSheet* sheet) {
  sheet->frameIndices.clear();
  if (frameCount <= kSheetFrames) {
    for (long i = 0; i < frameCount; i++) sheet->frameIndices.push_back(i);
  } else {
    for (long cell = 0; cell < kSheetFrames; cell++)
      sheet->frameIndices.push_back((2 * cell + 1) * frameCount / (2 * kSheetFrames));
  }
  sheet->width = kSheetColumns * kImageWidth + (kSheetColumns + 1) * kSheetGap;
  sheet->height = kSheetRows * kImageHeight + (kSheetRows + 1) * kSheetGap;
  sheet->pixels.assign(static_cast<size_t>(sheet->width) * sheet->height, kSheetBackground);
}

void PlaceInContactSheet(ContactSheet* sheet, int cell, const uint32_t* image) {
  if (cell < 0 || cell >= kSheetFrames) return;
  const int left = kSheetGap + (cell % kSheetColumns) * (kImageWidth + kSheetGap);
  const int top = kSheetGap + (cell / kSheetColumns) * (kImageHeight + kSheetGap);
  for (int y = 0; y < kImageHeight; y++)
    memcpy(&sheet->pixels[static_cast<size_t>(top + y) * sheet->width + left], image + y * kImageWidth,
           sizeof(uint32_t) * kImageWidth);
}
