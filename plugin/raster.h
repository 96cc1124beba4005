// The pixel operations under the frame renderer: a point, a polar curve of a
// SignalRow, and the zoom-and-blend pass over one interlace field.
#pragma once
#include <cstdint>

// The field that the latest drawing call of ZoomBlurField processed: 1 for
// the odd lines, 0 for the even ones; 0 when the module is loaded. One value
// for the whole module, shared by every instance; only ZoomBlurField writes it.
extern uint8_t fieldParity;

enum {
  kSignalPoints = 318,         // PlotSignal draws column indices 1..318
  kSignalEntriesDrawn = 254,   // and reads SignalRow entries 0..253
};

struct RasterPoint {
  int32_t x, y;
};

// Stores colour, all 32 bits, at (x, y); a point outside the 320 x 200 image
// is ignored.
void PlotPoint(uint32_t* image, int32_t x, int32_t y, uint32_t colour);

// Where PlotSignal puts point i (1..318) for the row value v: always inside
// the image.
RasterPoint SignalPoint(int32_t i, uint32_t value);

// Draws entries 0..253 of a 320-entry SignalRow as a polar curve around the
// centre of the image.
void PlotSignal(const uint8_t* signalRow, uint32_t* image, uint32_t colour);

// Zooms the image towards the rectangle (x0, y0)-(x1, y1) and averages the
// result into one interlace field, the odd and even lines taking turns.
// A rectangle of zero (or, after clamping, negative) width or height does
// nothing at all: the image and fieldParity stay as they are.
void ZoomBlurField(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t* image);
