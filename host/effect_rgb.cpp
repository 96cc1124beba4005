// The enlargement into planar RGB, and back to BGRx.
#include "host/effect_rgb.h"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "plugin/frame.h"

bool OpenPlanarEffect(const FrameLayout& layout, PlanarEffect* effect) {
  ClosePlanarEffect(effect);
  // Bicubic: softer than Lanczos, which rings around the effect's thin bright
  // lines on black; bilinear shows the pixel grid as a lattice at 5.4 times.
  // SWS_ACCURATE_RND: exact rounding rather than the fastest SIMD's.
  effect->context = sws_getContext(
      kImageWidth, kImageHeight, AV_PIX_FMT_BGR0, layout.effectWidth, layout.effectHeight, AV_PIX_FMT_GBRP,
      (layout.smooth ? SWS_BICUBIC : SWS_POINT) | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!effect->context) return false;
  effect->width = layout.effectWidth;
  effect->height = layout.effectHeight;
  effect->stride = (layout.effectWidth + 63) / 64 * 64;
  effect->planes.assign(3 * static_cast<size_t>(effect->stride) * effect->height, 0);
  return true;
}

void EnlargeEffect(PlanarEffect* effect, const uint32_t* image) {
  // 0x00RRGGBB words, little-endian in memory: B, G, R, 0.
  const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image)};
  const int sourceStride[1] = {4 * kImageWidth};
  uint8_t* planes[3];
  for (int p = 0; p < 3; p++)
    planes[p] = effect->planes.data() + static_cast<size_t>(p) * effect->stride * effect->height;
  const int strides[3] = {effect->stride, effect->stride, effect->stride};
  sws_scale(effect->context, source, sourceStride, 0, kImageHeight, planes, strides);
}

void ClosePlanarEffect(PlanarEffect* effect) {
  sws_freeContext(effect->context);
  effect->context = nullptr;
}

void InterleaveBgrx(const uint8_t* g, const uint8_t* b, const uint8_t* r, int count, uint8_t* bgrx) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Whole words, which the compiler builds four at a time: a quarter of the
  // time of storing the bytes one by one (0.5 against 2.2 ms at 1728 x 1080).
  for (int x = 0; x < count; x++) {
    const uint32_t word =
        static_cast<uint32_t>(b[x]) | static_cast<uint32_t>(g[x]) << 8 | static_cast<uint32_t>(r[x]) << 16;
    memcpy(bgrx + 4 * static_cast<size_t>(x), &word, 4);
  }
#else
  for (int x = 0; x < count; x++) {
    bgrx[4 * x] = b[x];
    bgrx[4 * x + 1] = g[x];
    bgrx[4 * x + 2] = r[x];
    bgrx[4 * x + 3] = 0;
  }
#endif
}
