// Pictures made from the plug-in's 320 x 200 image: a nearest-neighbour
// enlargement, and the contact sheet of frames taken over the whole render.
#pragma once
#include <cstdint>
#include <vector>

// dst holds (320 * scale) x (200 * scale) pixels; each source pixel becomes a
// scale x scale block.
void ScaleNearest(const uint32_t* image, int scale, uint32_t* dst);

// The plug-in's image enlarged and converted to planar YUV 4:2:0, the form
// H.264 takes: Y (W x H), then U and V (W/2 x H/2), W = 320 * scale and
// H = 200 * scale. libswscale does both in one pass (SIMD): nearest-neighbour
// enlargement, BT.601 limited range (Y 16..235, U and V 16..240), the matrix
// and range the preview has always written and ffmpeg assumes for yuv420p.
struct SwsContext;

struct Yuv420Converter {
  SwsContext* context = nullptr;
  int sourceWidth = 0, sourceHeight = 0;  // the picture taken, 320 x 200 or a composed frame
  int width = 0, height = 0;              // the picture made
};

// False when libswscale cannot make the conversion (no memory).
bool OpenYuv420Converter(int scale, Yuv420Converter* converter);
// The same for a composed frame of width x height, converted at its size.
bool OpenFrameYuv420Converter(int width, int height, Yuv420Converter* converter);
// dst holds W * H * 3 / 2 bytes.
void ConvertToYuv420(Yuv420Converter* converter, const uint32_t* image, uint8_t* dst);
// The same into three planes of the given strides (an encoder's own picture).
void ConvertToYuv420Planes(Yuv420Converter* converter, const uint32_t* image, uint8_t* const planes[3],
                           const int strides[3]);
void CloseYuv420Converter(Yuv420Converter* converter);

enum { kSheetColumns = 4, kSheetRows = 3, kSheetFrames = kSheetColumns * kSheetRows, kSheetGap = 4 };

struct ContactSheet {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;     // 0x00RRGGBB, gaps in a dark grey
  std::vector<long> frameIndices;   // which frames go into the cells, in order
};

// The cells' frames spread evenly over `frameCount` frames (the middle of
// each twelfth), or every frame when there are fewer than twelve.
void PlanContactSheet(long frameCount, ContactSheet* sheet);

// Copies the image into cell `cell` (row by row from the top left).
void PlaceInContactSheet(ContactSheet* sheet, int cell, const uint32_t* image);
