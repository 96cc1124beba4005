// PlotPoint, PlotSignal, ZoomBlurField.
#include "plugin/raster.h"

void PlotPoint(uint32_t*, int32_t, int32_t, uint32_t) {}
void PlotSignal(const uint8_t*, uint32_t*, uint32_t) {}
void ZoomBlurField(int32_t, int32_t, int32_t, int32_t, uint32_t*) {}
