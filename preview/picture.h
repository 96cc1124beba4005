// Pictures made from the plug-in's 320 x 200 image: a nearest-neighbour
// enlargement, and the contact sheet of frames taken over the whole render.
#pragma once
#include <cstdint>
#include <vector>

// dst holds (320 * scale) x (200 * scale) pixels; each source pixel becomes a
// scale x scale block.
void ScaleNearest(const uint32_t* image, int scale, uint32_t* dst);

// The enlarged image as planar YUV 4:2:0 (BT.601, limited range), the form
// H.264 takes: Y (W x H), then U and V (W/2 x H/2), W = 320 * scale and
// H = 200 * scale. Converting the small image here, before enlarging it,
// spares ffmpeg its far slower conversion of the large one. Each chroma
// sample is the mean of the four pixels it covers.
void ScaleToYuv420(const uint32_t* image, int scale, uint8_t* dst);

// BT.601 limited range of one 0x00RRGGBB colour.
void RgbToYuv(uint32_t colour, int* y, int* u, int* v);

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
