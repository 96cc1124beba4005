// The pixel operations under the frame renderer: a point, a polar curve of a
// SignalRow, and the zoom-and-blend pass over one interlace field.
#pragma once
#include <cstdint>

// Stores colour at (x, y); a point outside the 320 x 200 image is ignored.
void PlotPoint(uint32_t* image, int32_t x, int32_t y, uint32_t colour);

// Draws entries 0..253 of a 320-entry SignalRow as a polar curve around the
// centre of the image.
void PlotSignal(const uint8_t* signalRow, uint32_t* image, uint32_t colour);

// Zooms the image towards the rectangle (x0, y0)-(x1, y1) and averages the
// result into one interlace field, the odd and even lines taking turns.
void ZoomBlurField(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t* image);
