// The conversions to YUV 4:2:0 through libswscale.
#include "host/effect_yuv.h"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "plugin/frame.h"

// Source range 1: RGB is full range; destination range 0: limited.
static void UseBt601LimitedRange(SwsContext* context) {
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  // The two ones and zeros after the tables are the ranges and a neutral brightness; contrast and
  // saturation are 16.16 fixed point, so 1 << 16 leaves them unchanged. White, 255 in each
  // channel, becomes Y 235 and black Y 16.
  sws_setColorspaceDetails(context, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
}

// Shared by both public openings. On failure the context is null and the size fields keep their
// earlier values, so they mean something only after success.
static bool OpenConverter(int sourceWidth, int sourceHeight, AVPixelFormat source, int width, int height,
                          Yuv420Converter* converter) {
  CloseYuv420Converter(converter);
  // SWS_ACCURATE_RND: exact rounding rather than the fastest SIMD's, at no
  // cost that measures (139 against 143 us a frame at scale 1).
  converter->context = sws_getContext(sourceWidth, sourceHeight, source, width, height, AV_PIX_FMT_YUV420P,
                                      SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!converter->context) return false;
  UseBt601LimitedRange(converter->context);
  // The conversions later read the source's size from here: the height as the number of rows to
  // feed in, and the width for the stride of packed words.
  converter->sourceWidth = sourceWidth;
  converter->sourceHeight = sourceHeight;
  converter->width = width;
  converter->height = height;
  // Only a record: the convert functions do not look at it, so the caller must pair
  // ConvertPlanesToYuv420 with a planar converter and the word versions with a packed one.
  converter->planarSource = source == AV_PIX_FMT_GBRP;
  return true;
}

bool OpenYuv420Converter(int scale, Yuv420Converter* converter) {
  // Scale 3 makes a 960 x 600 picture from the 320 x 200 image.
  return OpenConverter(kImageWidth, kImageHeight, AV_PIX_FMT_BGR0, kImageWidth * scale, kImageHeight * scale,
                       converter);
}

bool OpenFrameYuv420Converter(int width, int height, bool planarSource, Yuv420Converter* converter) {
  // libswscale converts planar G, B, R to the same bytes as packed BGR0.
  return OpenConverter(width, height, planarSource ? AV_PIX_FMT_GBRP : AV_PIX_FMT_BGR0, width, height,
                       converter);
}

void ConvertToYuv420Planes(Yuv420Converter* converter, const uint32_t* image, uint8_t* const planes[3],
                           const int strides[3]) {
  // 0x00RRGGBB words, little-endian in memory: B, G, R, 0.
  const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image)};
  // Four bytes a word and no padding between rows: a 320 wide source has a stride of 1280.
  const int sourceStride[1] = {4 * converter->sourceWidth};
  sws_scale(converter->context, source, sourceStride, 0, converter->sourceHeight, planes, strides);
}

void ConvertPlanesToYuv420(Yuv420Converter* converter, const uint8_t* const source[3],
                           const int sourceStrides[3], uint8_t* const planes[3], const int strides[3]) {
  // The strides come from the caller here, because planes may be padded, as PlanarEffect's are to
  // a multiple of 64.
  sws_scale(converter->context, source, sourceStrides, 0, converter->sourceHeight, planes, strides);
}

void ConvertToYuv420(Yuv420Converter* converter, const uint32_t* image, uint8_t* dst) {
  const int width = converter->width, height = converter->height;
  // U starts after the full-size Y plane and V a quarter of that later. For 320 x 200 the offsets
  // are 0, 64000 and 80000, and dst must hold 96000 bytes. Both sides must be even for the planes
  // to fit this way.
  uint8_t* const planes[3] = {dst, dst + static_cast<size_t>(width) * height,
                              dst + static_cast<size_t>(width) * height * 5 / 4};
  const int strides[3] = {width, width / 2, width / 2};
  ConvertToYuv420Planes(converter, image, planes, strides);
}

void CloseYuv420Converter(Yuv420Converter* converter) {
  sws_freeContext(converter->context);
  converter->context = nullptr;
}

bool OpenEffectYuv420(const FrameLayout& layout, EffectYuv420* effect) {
  // Drops the context of an earlier opening before a new one replaces it.
  CloseEffectYuv420(effect);
  effect->layout = layout;
  // The filter and rounding of the RGB enlargement (OpenPlanarEffect), the
  // matrix and range of the converters above.
  effect->context = sws_getContext(
      kImageWidth, kImageHeight, AV_PIX_FMT_BGR0, layout.effectWidth, layout.effectHeight, AV_PIX_FMT_YUV420P,
      (layout.smooth ? SWS_BICUBIC : SWS_POINT) | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!effect->context) return false;
  UseBt601LimitedRange(effect->context);
  effect->part = VisiblePartOf(layout);
  // Cover cuts the effect: libswscale writes all of it, so it goes to a
  // picture of its own first and the part that shows is copied.
  const VisiblePart& part = effect->part;
  // A cut shows either as an offset into the effect or as a visible part smaller than it. An
  // effect 1728 wide with 1080 columns showing is cut even if fromX is 0.
  const bool cut = part.fromX > 0 || part.fromY > 0 || part.columns < layout.effectWidth ||
                   part.rows < layout.effectHeight;
  const size_t luma = static_cast<size_t>(layout.effectWidth) * layout.effectHeight;
  // Whether overhang is empty is what DrawEffectYuv420 goes by, so it must be cleared when a
  // reopened layout no longer cuts. The size is Y plus two quarter planes: 1728 x 1080 takes
  // 1866240 + 933120 bytes.
  if (cut)
    effect->overhang.assign(luma + luma / 2, 0);
  else
    effect->overhang.clear();
  return true;
}

// Copies just the visible columns of each row, so bars and stride padding in the target stay
// untouched.
static void CopyPlane(const uint8_t* from, int fromStride, uint8_t* to, int toStride, int columns, int rows) {
  for (int y = 0; y < rows; y++)
    memcpy(to + static_cast<size_t>(y) * toStride, from + static_cast<size_t>(y) * fromStride, columns);
}

void DrawEffectYuv420(EffectYuv420* effect, const uint32_t* image, uint8_t* const planes[3],
                      const int strides[3]) {
  // 0x00RRGGBB words, little-endian in memory: B, G, R, 0.
  const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image)};
  const int sourceStride[1] = {4 * kImageWidth};
  const VisiblePart& part = effect->part;
  // Nothing is cut, so libswscale writes straight into the frame, with each plane's pointer moved
  // to the effect's corner.
  if (effect->overhang.empty()) {
    uint8_t* at[3];
    for (int p = 0; p < 3; p++) {
      // Chroma has half the rows and columns, so its positions are halved: toX 96 is column 96 in
      // Y and 48 in U and V. An odd position would lose its last bit and set colour and brightness
      // apart, which is why the part must be even.
      const int shift = p == 0 ? 0 : 1;
      at[p] = planes[p] + static_cast<size_t>(part.toY >> shift) * strides[p] + (part.toX >> shift);
    }
    sws_scale(effect->context, source, sourceStride, 0, kImageHeight, at, strides);
    return;
  }
  // Here the whole effect would run past its visible place, so it is made in overhang, laid out
  // tightly as Y, U, V, before the copy.
  const int width = effect->layout.effectWidth, height = effect->layout.effectHeight;
  uint8_t* own[3] = {effect->overhang.data(), effect->overhang.data() + static_cast<size_t>(width) * height,
                     effect->overhang.data() + static_cast<size_t>(width) * height * 5 / 4};
  const int ownStrides[3] = {width, width / 2, width / 2};
  sws_scale(effect->context, source, sourceStride, 0, kImageHeight, own, ownStrides);
  for (int p = 0; p < 3; p++) {
    const int shift = p == 0 ? 0 : 1;
    // Source and target corners are halved alike for chroma, as are the columns and rows, which
    // keeps the three planes showing the same cut.
    CopyPlane(own[p] + static_cast<size_t>(part.fromY >> shift) * ownStrides[p] + (part.fromX >> shift),
              ownStrides[p],
              planes[p] + static_cast<size_t>(part.toY >> shift) * strides[p] + (part.toX >> shift),
              strides[p], part.columns >> shift, part.rows >> shift);
  }
}

void CloseEffectYuv420(EffectYuv420* effect) {
  // The overhang buffer stays allocated; OpenEffectYuv420 resizes or clears it when it next
  // succeeds.
  sws_freeContext(effect->context);
  effect->context = nullptr;
}

void FillYuv420Bars(const FrameLayout& layout, uint8_t* const planes[3], const int strides[3]) {
  // Y is filled at full size with 16, and U and V at half size with 128, the neutral value that
  // carries no colour. Zeros in all three planes would not be black.
  for (int p = 0; p < 3; p++) FillBars(layout, p == 0 ? 0 : 1, 1, p == 0 ? 16 : 128, planes[p], strides[p]);
}
