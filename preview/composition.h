// The frame composed over a background picture, or over black with an
// opacity below 1, in planar RGB: the effect enlarged into G, B and R planes
// (host/effect_rgb.h) where host/frame_layout.h puts it, blended plane by
// plane over the picture's planes, the picture alone in the bars (contain)
// or the effect's edges cut off (cover). The frame then goes on as planes,
// which libswscale converts to the encoder's YUV 4:2:0 in one pass (MP4,
// WebM), or as 0x00RRGGBB words (PNG, GIF).
// The blend is a screen: each channel 255 - (255 - picture) * (255 - effect)
// / 255, the effect first weakened by the opacity. Black in the effect leaves
// the picture as it is, white makes white, and the picture never darkens it.
// Integer arithmetic throughout, so every machine makes the same bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "host/effect_rgb.h"
#include "host/frame_layout.h"

// One channel of the blend, all in 0..255: `alpha` is the opacity. The
// model: ScreenRow computes it a row at a time.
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

// `count` bytes of one plane: out[i] = ScreenChannel(picture[i], effect[i],
// alpha), with the same bytes for every input.
void ScreenRow(const uint8_t* picture, const uint8_t* effect, int count, uint32_t alpha, uint8_t* out);

struct FrameComposer {
  FrameLayout layout;
  PlanarEffect effect;           // the effect at its size
  int stride = 0;                // of each of the frame's planes, a multiple of 64 bytes
  std::vector<uint8_t> picture;  // the background's G, B, R planes at the frame's size; black when none
  std::vector<uint8_t> frame;    // the composed frame's G, B, R planes
  std::vector<uint32_t> words;   // the composed frame as words, for PNG and GIF
  uint32_t alpha = 255;
};

// `picture` is the background already at the frame's size (FitPicture), or
// empty for black. False when libswscale cannot make the enlargement (no
// memory).
bool OpenFrameComposer(const FrameLayout& layout, const std::vector<uint32_t>& picture, double opacity,
                       FrameComposer* composer);
// Composes the frame for one of the plug-in's images into the planes.
void ComposeFrame(FrameComposer* composer, const uint32_t* image);
// Plane 0 is G, 1 B, 2 R, as libswscale's planar RGB orders them.
inline const uint8_t* ComposedPlane(const FrameComposer& composer, int plane) {
  return composer.frame.data() + static_cast<size_t>(plane) * composer.stride * composer.layout.height;
}
// The composed frame as 0x00RRGGBB words; valid until the next ComposeFrame.
const uint32_t* ComposedWords(FrameComposer* composer);
void CloseFrameComposer(FrameComposer* composer);
