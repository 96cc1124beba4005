// The effect enlarged and converted to YUV 4:2:0 in one libswscale pass.
#include "preview/effect_yuv.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "plugin/frame.h"

// The part of the enlarged effect inside the frame, as ComposeFrame takes it.
static void VisiblePart(const FrameLayout& layout, EffectYuv420* effect) {
  // A negative left or top means the effect hangs over the frame's edge. An effect of 1920 x 1200
  // in a 1920 x 1080 frame with top = -60 gives fromY = 60, toY = 0 and rows = min(1200 - 60, 1080
  // - 0) = 1080.
  effect->fromX = layout.left < 0 ? -layout.left : 0;
  effect->fromY = layout.top < 0 ? -layout.top : 0;
  effect->toX = std::max(layout.left, 0);
  effect->toY = std::max(layout.top, 0);
  effect->columns = std::min(layout.effectWidth - effect->fromX, layout.width - effect->toX);
  effect->rows = std::min(layout.effectHeight - effect->fromY, layout.height - effect->toY);
}

bool FitsYuv420Directly(const FrameLayout& layout) {
  // A chroma sample covers 2 x 2 pixels, so an odd offset would fall inside one. The halving
  // shifts in DrawEffectYuv420 rely on this, and OpenEffectYuv420 does not test it again.
  return layout.width % 2 == 0 && layout.height % 2 == 0 && layout.effectWidth % 2 == 0 &&
         layout.effectHeight % 2 == 0 && layout.left % 2 == 0 && layout.top % 2 == 0;
}

bool OpenEffectYuv420(const FrameLayout& layout, EffectYuv420* effect) {
  CloseEffectYuv420(effect);
  effect->layout = layout;
  // The filter and the rounding of the RGB enlargement (OpenFrameComposer),
  // the matrix and range of the preview's conversion (picture.cpp).
  effect->context = sws_getContext(
      kImageWidth, kImageHeight, AV_PIX_FMT_BGR0, layout.effectWidth, layout.effectHeight, AV_PIX_FMT_YUV420P,
      (layout.smooth ? SWS_BICUBIC : SWS_POINT) | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!effect->context) return false;
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  // Full-range RGB in (1), limited-range YUV out (0). Brightness 0, and contrast and saturation of
  // 1 << 16, which is 1.0 in 16.16 fixed point, change nothing.
  sws_setColorspaceDetails(effect->context, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
  VisiblePart(layout, effect);
  // Cover cuts the effect: libswscale writes all of it, so it goes to a
  // picture of its own first and the part that shows is copied.
  const bool cut = effect->fromX > 0 || effect->fromY > 0 || effect->columns < layout.effectWidth ||
                   effect->rows < layout.effectHeight;
  const size_t luma = static_cast<size_t>(layout.effectWidth) * layout.effectHeight;
  // An empty overhang sends DrawEffectYuv420 the direct way, so it is cleared in case a reopened
  // effect is no longer cut. U and V take a quarter of luma apiece: 1920 x 1200 needs 2,304,000 +
  // 1,152,000 bytes.
  if (cut)
    effect->overhang.assign(luma + luma / 2, 0);
  else
    effect->overhang.clear();
  return true;
}

static void CopyPlane(const uint8_t* from, int fromStride, uint8_t* to, int toStride, int columns, int rows) {
  // Row by row, because the two strides may differ.
  for (int y = 0; y < rows; y++)
    memcpy(to + static_cast<size_t>(y) * toStride, from + static_cast<size_t>(y) * fromStride, columns);
}

void DrawEffectYuv420(EffectYuv420* effect, const uint32_t* image, uint8_t* const planes[3],
                      const int strides[3]) {
  // 0x00RRGGBB words, little-endian in memory: B, G, R, 0.
  const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image)};
  const int sourceStride[1] = {4 * kImageWidth};
  if (effect->overhang.empty()) {
    uint8_t* at[3];
    for (int p = 0; p < 3; p++) {
      const int shift = p == 0 ? 0 : 1;
      at[p] = planes[p] + static_cast<size_t>(effect->toY >> shift) * strides[p] + (effect->toX >> shift);
    }
    sws_scale(effect->context, source, sourceStride, 0, kImageHeight, at, strides);
    return;
  }
  const int width = effect->layout.effectWidth, height = effect->layout.effectHeight;
  // V begins after Y and the quarter of it that U takes, hence 5 / 4: byte 2,880,000 for 1920 x
  // 1200.
  uint8_t* own[3] = {effect->overhang.data(), effect->overhang.data() + static_cast<size_t>(width) * height,
                     effect->overhang.data() + static_cast<size_t>(width) * height * 5 / 4};
  const int ownStrides[3] = {width, width / 2, width / 2};
  sws_scale(effect->context, source, sourceStride, 0, kImageHeight, own, ownStrides);
  for (int p = 0; p < 3; p++) {
    const int shift = p == 0 ? 0 : 1;
    // With fromY = 60 and rows = 1080, this copies 1080 rows of Y from row 60, and 540 rows of U
    // and V from row 30.
    CopyPlane(own[p] + static_cast<size_t>(effect->fromY >> shift) * ownStrides[p] + (effect->fromX >> shift),
              ownStrides[p],
              planes[p] + static_cast<size_t>(effect->toY >> shift) * strides[p] + (effect->toX >> shift),
              strides[p], effect->columns >> shift, effect->rows >> shift);
  }
}

void CloseEffectYuv420(EffectYuv420* effect) {
  // sws_freeContext accepts null and the pointer is cleared below, so closing twice does no harm.
  // overhang keeps its memory.
  sws_freeContext(effect->context);
  effect->context = nullptr;
}

void FillYuv420Black(int width, int height, uint8_t* const planes[3], const int strides[3]) {
  for (int p = 0; p < 3; p++) {
    const int shift = p == 0 ? 0 : 1;
    for (int y = 0; y < height >> shift; y++)
      memset(planes[p] + static_cast<size_t>(y) * strides[p], p == 0 ? 16 : 128,
             static_cast<size_t>(width >> shift));
  }
}
