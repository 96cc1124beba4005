// Enlargement and the contact sheet.
#include "preview/picture.h"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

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

static bool OpenConverter(int sourceWidth, int sourceHeight, int width, int height, Yuv420Converter* converter) {
  CloseYuv420Converter(converter);
  // SWS_ACCURATE_RND: exact rounding rather than the fastest SIMD's, at no
  // cost that measures (139 against 143 us a frame at scale 1).
  converter->context = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGR0, width, height,
                                      AV_PIX_FMT_YUV420P, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!converter->context) return false;
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  // Source range 1: RGB is full range; destination range 0: limited.
  sws_setColorspaceDetails(converter->context, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
  converter->sourceWidth = sourceWidth;
  converter->sourceHeight = sourceHeight;
  converter->width = width;
  converter->height = height;
  return true;
}

bool OpenYuv420Converter(int scale, Yuv420Converter* converter) {
  return OpenConverter(kImageWidth, kImageHeight, kImageWidth * scale, kImageHeight * scale, converter);
}

bool OpenFrameYuv420Converter(int width, int height, Yuv420Converter* converter) {
  return OpenConverter(width, height, width, height, converter);
}

void ConvertToYuv420Planes(Yuv420Converter* converter, const uint32_t* image, uint8_t* const planes[3],
                           const int strides[3]) {
  // 0x00RRGGBB words, little-endian in memory: B, G, R, 0.
  const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image)};
  const int sourceStride[1] = {4 * converter->sourceWidth};
  sws_scale(converter->context, source, sourceStride, 0, converter->sourceHeight, planes, strides);
}

void ConvertToYuv420(Yuv420Converter* converter, const uint32_t* image, uint8_t* dst) {
  const int width = converter->width, height = converter->height;
  uint8_t* const planes[3] = {dst, dst + static_cast<size_t>(width) * height,
                              dst + static_cast<size_t>(width) * height * 5 / 4};
  const int strides[3] = {width, width / 2, width / 2};
  ConvertToYuv420Planes(converter, image, planes, strides);
}

void CloseYuv420Converter(Yuv420Converter* converter) {
  sws_freeContext(converter->context);
  converter->context = nullptr;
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
