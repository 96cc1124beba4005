// The contact sheet.
#include "preview/picture.h"

#include <cstring>

#include "plugin/frame.h"

// Lays out the sheet, then fills it cell by cell. PlanContactSheet must come first, since it sizes
// the pixel buffer that PlaceInContactSheet writes into.
static const uint32_t kSheetBackground = 0x202020;

void PlanContactSheet(long frameCount, ContactSheet* sheet) {
  sheet->frameIndices.clear();
  if (frameCount <= kSheetFrames) {
    for (long i = 0; i < frameCount; i++) sheet->frameIndices.push_back(i);
  } else {
    // The middle of each twelfth: 120 frames give 5, 15, 25 and so on up to 115.
    for (long cell = 0; cell < kSheetFrames; cell++)
      sheet->frameIndices.push_back((2 * cell + 1) * frameCount / (2 * kSheetFrames));
  }
  sheet->width = kSheetColumns * kImageWidth + (kSheetColumns + 1) * kSheetGap;
  sheet->height = kSheetRows * kImageHeight + (kSheetRows + 1) * kSheetGap;
  sheet->pixels.assign(static_cast<size_t>(sheet->width) * sheet->height, kSheetBackground);
}

void PlaceInContactSheet(ContactSheet* sheet, int cell, const uint32_t* image) {
  if (cell < 0 || cell >= kSheetFrames) return;
  // Cell 5 is column 1, row 1, so left is 4 + 324 = 328 and top is 4 + 204 = 208.
  const int left = kSheetGap + (cell % kSheetColumns) * (kImageWidth + kSheetGap);
  const int top = kSheetGap + (cell / kSheetColumns) * (kImageHeight + kSheetGap);
  for (int y = 0; y < kImageHeight; y++)
    memcpy(&sheet->pixels[static_cast<size_t>(top + y) * sheet->width + left], image + y * kImageWidth,
           sizeof(uint32_t) * kImageWidth);
}
