// The blend, plane by plane.
#include "preview/composition.h"

#include <cmath>
#include <cstring>

// x / 255 rounded as (x + 127) / 255 rounds it, for x up to 255 * 255 + 127:
// (t + (t >> 8)) >> 8 with t = x + 128 is that quotient for every such x (a
// test compares all of them), and it needs no division, so the compiler
// computes sixteen of them at once in 16-bit lanes.
static inline uint16_t DivideBy255(uint16_t x) {
  const uint16_t t = static_cast<uint16_t>(x + 128);
  return static_cast<uint16_t>((t + (t >> 8)) >> 8);
}

void ScreenRow(const uint8_t* picture, const uint8_t* effect, int count, uint32_t alpha, uint8_t* out) {
  // At full opacity the effect is not weakened ((e * 255 + 127) / 255 is e):
  // a multiplication and a division a byte fewer, in the render people make most.
  if (alpha == 255) {
    for (int i = 0; i < count; i++) {
      const uint16_t under = picture[i];
      out[i] =
          static_cast<uint8_t>(under + effect[i] - DivideBy255(static_cast<uint16_t>(under * effect[i])));
    }
    return;
  }
  const uint16_t opacity = static_cast<uint16_t>(alpha);
  for (int i = 0; i < count; i++) {
    const uint16_t weakened = DivideBy255(static_cast<uint16_t>(effect[i] * opacity));
    const uint16_t under = picture[i];
    out[i] = static_cast<uint8_t>(under + weakened - DivideBy255(static_cast<uint16_t>(under * weakened)));
  }
}

static uint8_t* FramePlane(std::vector<uint8_t>* planes, int stride, int height, int plane) {
  return planes->data() + static_cast<size_t>(plane) * stride * height;
}

bool OpenFrameComposer(const FrameLayout& layout, const std::vector<uint32_t>& picture, double opacity,
                       FrameComposer* composer) {
  CloseFrameComposer(composer);
  composer->layout = layout;
  if (!OpenPlanarEffect(layout, &composer->effect)) return false;
  composer->alpha = static_cast<uint32_t>(std::lround(opacity * 255));
  composer->stride = (layout.width + 63) / 64 * 64;
  composer->picture.assign(3 * static_cast<size_t>(composer->stride) * layout.height, 0);
  if (!picture.empty()) {
    uint8_t* g = FramePlane(&composer->picture, composer->stride, layout.height, 0);
    uint8_t* b = FramePlane(&composer->picture, composer->stride, layout.height, 1);
    uint8_t* r = FramePlane(&composer->picture, composer->stride, layout.height, 2);
    for (int y = 0; y < layout.height; y++)
      for (int x = 0; x < layout.width; x++) {
        const uint32_t pixel = picture[static_cast<size_t>(y) * layout.width + x];
        const size_t at = static_cast<size_t>(y) * composer->stride + x;
        g[at] = static_cast<uint8_t>(pixel >> 8);
        b[at] = static_cast<uint8_t>(pixel);
        r[at] = static_cast<uint8_t>(pixel >> 16);
      }
  }
  // The bars keep the picture (or black) from here on: only the effect's
  // part is composed again.
  composer->frame = composer->picture;
  composer->words.clear();
  return true;
}

void ComposeFrame(FrameComposer* composer, const uint32_t* image) {
  const FrameLayout& layout = composer->layout;
  EnlargeEffect(&composer->effect, image);
  const VisiblePart part = VisiblePartOf(layout);
  for (int p = 0; p < 3; p++) {
    const uint8_t* effect = EffectPlane(composer->effect, p);
    const uint8_t* picture = FramePlane(&composer->picture, composer->stride, layout.height, p);
    uint8_t* frame = FramePlane(&composer->frame, composer->stride, layout.height, p);
    for (int y = 0; y < part.rows; y++) {
      const size_t at = static_cast<size_t>(part.toY + y) * composer->stride + part.toX;
      ScreenRow(picture + at,
                effect + static_cast<size_t>(part.fromY + y) * composer->effect.stride + part.fromX,
                part.columns, composer->alpha, frame + at);
    }
  }
}

const uint32_t* ComposedWords(FrameComposer* composer) {
  const FrameLayout& layout = composer->layout;
  composer->words.resize(static_cast<size_t>(layout.width) * layout.height);
  for (int y = 0; y < layout.height; y++) {
    const size_t at = static_cast<size_t>(y) * composer->stride;
    InterleaveBgrx(
        ComposedPlane(*composer, 0) + at, ComposedPlane(*composer, 1) + at, ComposedPlane(*composer, 2) + at,
        layout.width,
        reinterpret_cast<uint8_t*>(composer->words.data() + static_cast<size_t>(y) * layout.width));
  }
  return composer->words.data();
}

void CloseFrameComposer(FrameComposer* composer) { ClosePlanarEffect(&composer->effect); }
