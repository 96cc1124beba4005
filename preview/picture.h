// The contact sheet: frames of the plug-in's 320 x 200 image taken over the
// whole render.
#pragma once
#include <cstdint>
#include <vector>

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
