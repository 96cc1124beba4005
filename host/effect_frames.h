// The effect drawn into a frame of any size with nothing behind it, in the
// pixel formats our hosts hand on: BGRx (the image's own bytes), I420 and
// NV12. The element and the preview both draw through here, so a frame of a
// size and fit is the same bytes in both. The way depends on the layout:
//   the effect at a whole-number scale, each pixel a block (IsWholeNearest):
//     BGRx: the image copied, or enlarged by blocks;
//     YUV: converted by libswscale from the 320 x 200 image, by blocks;
//   any other layout:
//     BGRx: enlarged into planar RGB (host/effect_rgb.h) and interleaved at
//       its place, the bars black;
//     YUV: enlarged and converted in one pass at its place, the bars black
//       (host/effect_yuv.h), or, where its place falls on an odd pixel
//       (FitsYuv420Directly), drawn as BGRx at the frame's size and converted.
// NV12 is I420's bytes with the two chroma planes interleaved.
#pragma once
#include <cstdint>
#include <vector>

#include "host/effect_rgb.h"
#include "host/effect_yuv.h"
#include "host/frame_layout.h"

enum FramePixels { kPixelsBgrx, kPixelsI420, kPixelsNv12 };

struct FramePlanes {
  uint8_t* data[3] = {};  // BGRx: the rows; I420: Y, U, V; NV12: Y, then U and V interleaved
  int stride[3] = {};     // in bytes
};

struct EffectFrames {
  FrameLayout layout;
  FramePixels pixels = kPixelsBgrx;
  enum Way { kBlocks, kEnlarged, kBlocksYuv, kDirectYuv, kComposedYuv } way = kBlocks;
  PlanarEffect planar;             // kEnlarged, kComposedYuv
  Yuv420Converter converter;       // kBlocksYuv, kComposedYuv
  EffectYuv420 direct;             // kDirectYuv
  std::vector<uint32_t> composed;  // kComposedYuv: the frame as BGRx words
  std::vector<uint8_t> chroma;     // NV12: U and V planes before they are interleaved
};

// False when libswscale cannot make the enlargement or the conversion (no
// memory); the sides must be even for I420 and NV12.
bool OpenEffectFrames(const FrameLayout& layout, FramePixels pixels, EffectFrames* frames);
// The plug-in's image, drawn into all of the frame.
void DrawEffectFrame(EffectFrames* frames, const uint32_t* image, const FramePlanes& into);
void CloseEffectFrames(EffectFrames* frames);

// Whether the frame is the image itself, 320 x 200 BGRx, which a host copies
// as it comes (host/image_rows.h) and draws nothing.
bool IsTheImageItself(const FrameLayout& layout, FramePixels pixels);
