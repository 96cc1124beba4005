// The effect enlarged in RGB: libswscale's enlargement into planar RGB (its
// GBRP: a plane of G, one of B, one of R) with the preview's filter and exact
// rounding. libswscale gives the same bytes into planar RGB as into packed
// BGR0, which the preview's frames were made with before, at a tenth of the
// time (3.5 against 43 ms of CPU a 1080p frame): tests/host holds the two
// equal. The planes then go where they are needed: interleaved into BGRx
// rows, blended over a picture plane by plane, or converted to YUV at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/frame_layout.h"

struct SwsContext;

struct PlanarEffect {
  int width = 0, height = 0;  // the enlarged effect
  int stride = 0;             // of each plane, a multiple of 64 bytes
  SwsContext* context = nullptr;
  std::vector<uint8_t> planes;  // G, then B, then R
};

// The enlargement of the layout's effect; false when libswscale cannot make
// it (no memory).
bool OpenPlanarEffect(const FrameLayout& layout, PlanarEffect* effect);
// The image enlarged into the planes.
void EnlargeEffect(PlanarEffect* effect, const uint32_t* image);
// Plane 0 is G, 1 B, 2 R, as libswscale orders them.
inline const uint8_t* EffectPlane(const PlanarEffect& effect, int plane) {
  return effect.planes.data() + static_cast<size_t>(plane) * effect.stride * effect.height;
}
void ClosePlanarEffect(PlanarEffect* effect);

// `count` pixels of G, B and R as BGRx bytes: B, G, R, 0 (the image's
// 0x00RRGGBB words on a little-endian host).
void InterleaveBgrx(const uint8_t* g, const uint8_t* b, const uint8_t* r, int count, uint8_t* bgrx);
