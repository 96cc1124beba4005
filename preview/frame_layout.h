// The frame composed over a background picture, or over black with an
// opacity below 1: the 320 x 200 image enlarged (libswscale) where
// host/frame_layout.h puts it, with the picture in the bars (contain) or
// the effect's edges cut off (cover).
// The blend is a screen: each channel 255 - (255 - picture) * (255 - effect)
// / 255, the effect first weakened by the opacity. Black in the effect leaves
// the picture as it is, white makes white, and the picture never darkens it.
// Integer arithmetic throughout, so every machine makes the same bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "host/frame_layout.h"

struct SwsContext;

// One channel of the blend, all in 0..255: `alpha` is the opacity.
inline uint32_t ScreenChannel(uint32_t picture, uint32_t effect, uint32_t alpha) {
  const uint32_t weakened = (effect * alpha + 127) / 255;
  return picture + weakened - (picture * weakened + 127) / 255;
}

// A 0x00RRGGBB pixel of the effect over one of the picture.
inline uint32_t ScreenPixel(uint32_t picture, uint32_t effect, uint32_t alpha) {
  return ScreenChannel(picture >> 16 & 255, effect >> 16 & 255, alpha) << 16 |
         ScreenChannel(picture >> 8 & 255, effect >> 8 & 255, alpha) << 8 |
         ScreenChannel(picture & 255, effect & 255, alpha);
}

struct FrameComposer {
  FrameLayout layout;
  SwsContext* enlarge = nullptr;    // 320 x 200 to effectWidth x effectHeight
  std::vector<uint32_t> enlarged;   // the effect at its size
  std::vector<uint32_t> picture;    // the background at the frame's size; empty: black
  uint32_t alpha = 255;
  std::vector<uint32_t> frame;      // the composed frame, width x height
};

// `picture` is the background already at the frame's size (FitPicture), or
// empty. False when libswscale cannot make the enlargement (no memory).
bool OpenFrameComposer(const FrameLayout& layout, std::vector<uint32_t> picture, double opacity,
                       FrameComposer* composer);
// The frame for one of the plug-in's images; valid until the next call.
const uint32_t* ComposeFrame(FrameComposer* composer, const uint32_t* image);
void CloseFrameComposer(FrameComposer* composer);
