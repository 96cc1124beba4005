// The layout's arithmetic.
#include "host/frame_layout.h"

#include <algorithm>
#include <cstring>

#include "plugin/frame.h"

int EvenShare(int side, int numerator, int denominator) {
  // Rounds half the result to the nearest integer, then doubles it; an exact odd result goes up. A
  // side of 854 at 200/320 is 533.75 and gives 534.
  return 2 * static_cast<int>((static_cast<long>(side) * numerator + denominator) / (2L * denominator));
}

FrameLayout PlanFrameLayout(int width, int height, FitMode fit, ScaleFilter filter) {
  FrameLayout layout;
  layout.width = width;
  layout.height = height;
  // Is the frame narrower than the effect's 8:5?
  const bool narrower = static_cast<long>(width) * kImageHeight <= static_cast<long>(height) * kImageWidth;
  // The width is the side that fits for a narrow frame contained or a wide one covered. For 1920 x
  // 1080, contain gives 1728 x 1080 with left 96, and cover gives 1920 x 1200 with top -60.
  if (narrower == (fit == kFitContain)) {
    layout.effectWidth = width;
    layout.effectHeight = EvenShare(width, kImageHeight, kImageWidth);
  } else {
    layout.effectHeight = height;
    layout.effectWidth = EvenShare(height, kImageWidth, kImageHeight);
  }
  layout.left = (width - layout.effectWidth) / 2;
  layout.top = (height - layout.effectHeight) / 2;
  // Both sides must be the same whole multiple of the image: 1920 x 1200 is 6 times, but 1728 is
  // no multiple of 320, so the automatic filter turns smooth there.
  const bool whole = layout.effectWidth % kImageWidth == 0 &&
                     layout.effectHeight * kImageWidth == layout.effectWidth * kImageHeight;
  layout.smooth = filter == kFilterSmooth || (filter == kFilterAuto && !whole);
  return layout;
}

bool IsWholeNearest(const FrameLayout& layout) {
  // A layout can be unsmoothed at a fractional scale when the filter asks for it, so the multiple
  // is checked again.
  return !layout.smooth && layout.left == 0 && layout.top == 0 && layout.effectWidth == layout.width &&
         layout.effectHeight == layout.height && layout.width % kImageWidth == 0 &&
         layout.width / kImageWidth * kImageHeight == layout.height;
}

bool FitsYuv420Directly(const FrameLayout& layout) {
  return layout.width % 2 == 0 && layout.height % 2 == 0 && layout.effectWidth % 2 == 0 &&
         layout.effectHeight % 2 == 0 && layout.left % 2 == 0 && layout.top % 2 == 0;
}

VisiblePart VisiblePartOf(const FrameLayout& layout) {
  VisiblePart part;
  part.fromX = layout.left < 0 ? -layout.left : 0;
  part.fromY = layout.top < 0 ? -layout.top : 0;
  part.toX = std::max(layout.left, 0);
  part.toY = std::max(layout.top, 0);
  // Covering 1920 x 1080 with 1920 x 1200 skips 60 rows at the top, and the frame's height then
  // limits the remaining 1140 to 1080.
  part.columns = std::min(layout.effectWidth - part.fromX, layout.width - part.toX);
  part.rows = std::min(layout.effectHeight - part.fromY, layout.height - part.toY);
  return part;
}

void FillBars(const FrameLayout& layout, int shift, int bytes, uint8_t value, uint8_t* plane, int stride) {
  const VisiblePart part = VisiblePartOf(layout);
  const int width = layout.width >> shift, height = layout.height >> shift;
  // Edges are found in full pixels and then halved for chroma: 96 and 1824 become 48 and 912. Odd
  // edges would round down.
  const int left = part.toX >> shift, right = (part.toX + part.columns) >> shift;
  const int top = part.toY >> shift, bottom = (part.toY + part.rows) >> shift;
  for (int y = 0; y < height; y++) {
    uint8_t* row = plane + static_cast<size_t>(y) * stride;
    if (y < top || y >= bottom) {
      memset(row, value, static_cast<size_t>(width) * bytes);
      continue;
    }
    memset(row, value, static_cast<size_t>(left) * bytes);
    memset(row + static_cast<size_t>(right) * bytes, value, static_cast<size_t>(width - right) * bytes);
  }
}
