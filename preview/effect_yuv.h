// The effect straight into an encoder's YUV 4:2:0 picture, for a frame with
// nothing behind the effect: libswscale enlarges the 320 x 200 image and
// converts it in one pass at the effect's own size, into the picture's planes
// at the effect's place. The bars are black and never change, so they are
// drawn once (FillYuv420Black) and left alone. Composing in RGB at the
// frame's size and converting all of it took about twice as long at 1080p as
// the encoder itself (docs/benchmarks.md).
#pragma once
#include <cstdint>
#include <vector>

#include "preview/frame_layout.h"

struct SwsContext;

struct EffectYuv420 {
  FrameLayout layout;
  SwsContext* context = nullptr;  // 320 x 200 RGB to effectWidth x effectHeight YUV 4:2:0
  // The part of the effect in the frame: from (fromX, fromY) of the enlarged
  // effect, columns x rows, to (toX, toY) of the frame; all even.
  int fromX = 0, fromY = 0, toX = 0, toY = 0, columns = 0, rows = 0;
  std::vector<uint8_t> overhang;  // cover: the whole enlarged effect, Y then U then V
};

// Whether the layout can go this way: the effect's place and the part of it
// cut off fall on even pixels, so its chroma lines up with the frame's.
bool FitsYuv420Directly(const FrameLayout& layout);

// False when libswscale cannot make the conversion (no memory).
bool OpenEffectYuv420(const FrameLayout& layout, EffectYuv420* effect);
// The image, enlarged and converted, into its place in the planes; the rest
// of the planes is left as it is.
void DrawEffectYuv420(EffectYuv420* effect, const uint32_t* image, uint8_t* const planes[3],
                      const int strides[3]);
void CloseEffectYuv420(EffectYuv420* effect);

// Black, as an RGB black converts (BT.601 limited range: Y 16, U and V 128),
// over all of a width x height picture.
void FillYuv420Black(int width, int height, uint8_t* const planes[3], const int strides[3]);
