// Where the 320 x 200 effect lies in a frame of any size: centred, touching
// two sides, with bars (contain) or its edges cut off (cover), and which
// enlargement draws it. Every host that makes frames of its own size (the
// preview, the element) plans them here, so their frames agree.
#pragma once
#include <cstdint>

#include "host/settings.h"

struct FrameLayout {
  int width = 0, height = 0;              // the frame
  int effectWidth = 0, effectHeight = 0;  // the effect, enlarged; even
  int left = 0, top = 0;  // the enlarged effect's top-left corner in the frame, negative where cover cuts it
  bool smooth = false;    // bicubic rather than nearest
};

// `side` * numerator / denominator, rounded to the nearest even number: the
// effect's other side for one side given.
int EvenShare(int side, int numerator, int denominator);

// The effect centred in a width x height frame. Contain: it touches two sides
// and the others get bars; cover: it touches two sides and overhangs the
// others. The effect's sides are rounded to even numbers.
FrameLayout PlanFrameLayout(int width, int height, FitMode fit, ScaleFilter filter);

// Whether the frame is the effect enlarged a whole number of times, each
// pixel a block, and nothing else: what the preview's --scale makes.
bool IsWholeNearest(const FrameLayout& layout);

// Whether the effect can go into a YUV 4:2:0 frame by itself: its place and
// the part of it cut off fall on even pixels, so its chroma lines up with the
// frame's.
bool FitsYuv420Directly(const FrameLayout& layout);

// The part of the enlarged effect inside the frame: from (fromX, fromY) of
// the effect, columns x rows, to (toX, toY) of the frame.
struct VisiblePart {
  int fromX = 0, fromY = 0, toX = 0, toY = 0, columns = 0, rows = 0;
};
VisiblePart VisiblePartOf(const FrameLayout& layout);

// Sets the bytes of one plane outside the visible part to `value`: the bars
// of a contain fit. `shift` is 1 for a plane at half resolution (4:2:0's
// chroma), `bytes` the plane's bytes per pixel.
void FillBars(const FrameLayout& layout, int shift, int bytes, uint8_t value, uint8_t* plane, int stride);
