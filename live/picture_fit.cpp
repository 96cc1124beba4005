/*
 * Scales an image of fixed size to the largest size that fits an area with its proportions kept,
 * and centres it there.
 */
#include "live/picture_fit.h"

#include <algorithm>
#include <cmath>

#include "plugin/frame.h"

PictureFit FitPicture(int areaWidth, int areaHeight) {
  PictureFit fit = {0, 0, 0, 0, 0};
  if (areaWidth <= 0 || areaHeight <= 0) return fit;
  fit.scale = std::min(static_cast<double>(areaWidth) / kImageWidth,
                       static_cast<double>(areaHeight) / kImageHeight);
  // Rounded, not truncated, so that 960 x 600 at scale 3 is exactly 960 x 600.
  fit.width = std::min(areaWidth, static_cast<int>(std::lround(kImageWidth * fit.scale)));
  fit.height = std::min(areaHeight, static_cast<int>(std::lround(kImageHeight * fit.scale)));
  // Half the spare space goes on each side: a 1000 x 600 area gives scale 3, x 20, y 0.
  fit.x = (areaWidth - fit.width) / 2;
  fit.y = (areaHeight - fit.height) / 2;
  return fit;
}
