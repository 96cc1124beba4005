// The effect in YUV 4:2:0 (BT.601, limited range: Y 16 to 235, U and V 16 to
// 240; the matrix and range the preview has always written and H.264
// decoders assume for yuv420p that says nothing else), through libswscale
// with exact rounding:
// - from the 320 x 200 image at a whole-number scale, each pixel a block
//   (OpenYuv420Converter);
// - from a frame composed at its own size, packed 0x00RRGGBB words or planar
//   G, B, R (OpenFrameYuv420Converter);
// - straight into a frame with nothing behind the effect (EffectYuv420):
//   enlarged and converted in one pass at the effect's own size, into the
//   planes at the effect's place. Composing in RGB at the frame's size and
//   converting all of it took about twice as long at 1080p as the encoder
//   itself (docs/benchmarks.md).
#pragma once
#include <cstdint>
#include <vector>

#include "host/frame_layout.h"

struct SwsContext;

struct Yuv420Converter {
  SwsContext* context = nullptr;
  int sourceWidth = 0, sourceHeight = 0;  // the picture taken, 320 x 200 or a composed frame
  int width = 0, height = 0;              // the picture made
  bool planarSource = false;              // G, B, R planes rather than words
};

// False when libswscale cannot make the conversion (no memory).
bool OpenYuv420Converter(int scale, Yuv420Converter* converter);
// The same for a composed frame of width x height, converted at its size.
bool OpenFrameYuv420Converter(int width, int height, bool planarSource, Yuv420Converter* converter);
// Y (W x H), then U and V (W/2 x H/2) back to back in dst.
void ConvertToYuv420(Yuv420Converter* converter, const uint32_t* image, uint8_t* dst);
// Into three planes of the given strides (an encoder's own picture, a buffer).
void ConvertToYuv420Planes(Yuv420Converter* converter, const uint32_t* image, uint8_t* const planes[3],
                           const int strides[3]);
// From G, B and R planes (a converter opened with planarSource).
void ConvertPlanesToYuv420(Yuv420Converter* converter, const uint8_t* const source[3],
                           const int sourceStrides[3], uint8_t* const planes[3], const int strides[3]);
void CloseYuv420Converter(Yuv420Converter* converter);

struct EffectYuv420 {
  FrameLayout layout;
  SwsContext* context = nullptr;  // 320 x 200 RGB to effectWidth x effectHeight YUV 4:2:0
  VisiblePart part;               // all even
  std::vector<uint8_t> overhang;  // cover: the whole enlarged effect, Y then U then V
};

// For a layout that FitsYuv420Directly; false when libswscale cannot make
// the conversion (no memory).
bool OpenEffectYuv420(const FrameLayout& layout, EffectYuv420* effect);
// The image, enlarged and converted, into its place in the planes; the rest
// of the planes is left as it is.
void DrawEffectYuv420(EffectYuv420* effect, const uint32_t* image, uint8_t* const planes[3],
                      const int strides[3]);
void CloseEffectYuv420(EffectYuv420* effect);

// Black, as an RGB black converts (Y 16, U and V 128), around the visible
// part: the bars of a contain fit.
void FillYuv420Bars(const FrameLayout& layout, uint8_t* const planes[3], const int strides[3]);
