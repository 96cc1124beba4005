// A plain model of the effect, written step by step from its description and
// used as the oracle for the plug-in: the product may be faster, this may not
// be clever. It keeps its own copies of the module-wide values, so tests can
// run it beside the product from any starting point.
#pragma once
#include <cstdint>

#include "plugin/frame.h"
#include "plugin/instance.h"

namespace model {

struct ModuleState {
  int32_t colourIndex = 0;
  float zoomAngle = 1.36f;
  uint8_t fieldParity = 0;
};

struct Rectangle {
  int32_t x0, y0, x1, y1;
};

void PlotPoint(uint32_t* image, int32_t x, int32_t y, uint32_t colour);
void PlotSignal(const uint8_t* signalRow, uint32_t* image, uint32_t colour);
void ZoomBlurField(ModuleState& state, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t* image);

void BuildColourTable(const EffectInstance& instance, uint32_t table[400]);
void BuildSignalRow(const FrameContext& frame, uint8_t row[320]);
// Moves state.zoomAngle on and returns the rectangle of this call.
Rectangle NextZoomRectangle(ModuleState& state);

int32_t RenderFrame(ModuleState& state, EffectInstance* instance, FrameContext* frame);

}  // namespace model
