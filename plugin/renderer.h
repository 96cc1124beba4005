// RenderFrame: one frame of the effect, and the steps it is made of.
#pragma once
#include <cstdint>

#include "plugin/abi.h"
#include "plugin/frame.h"
#include "plugin/instance.h"

// Module-wide, shared by every instance, moved on by every RenderFrame call
// and reset by nothing but a fresh load of the module.
extern int32_t colourIndex;  // 0 when loaded; 0..399 after every call
extern float zoomAngle;      // 1.36f when loaded; about 0.2 more per call

enum { kColourTableEntries = 400, kOscillators = 7 };

struct ZoomRectangle {
  int32_t x0, y0, x1, y1;
};

// The ColourTable of an instance: 400 packed 0x00RRGGBB colours from its
// phases and speeds, entry i equal to entry 399 - i.
void BuildColourTable(const EffectInstance* instance, uint32_t table[kColourTableEntries]);

// Entry `index` (0..399) of that table alone, bit for bit the same.
uint32_t ColourTableEntry(const EffectInstance* instance, int32_t index);

// Moves every phase on by its speed, stored as a float.
void AdvancePhases(EffectInstance* instance);

// The SignalRow of a frame: the resampled sample or spectre signal, or
// zeros for any other selector.
void BuildSignalRow(const FrameContext* frame, uint8_t row[kSignalRowLength]);

// Moves colourIndex on and returns it.
int32_t NextColourIndex();

// zoomAngle + 0.2f in double: the angle a call zooms by; zoomAngle keeps
// this narrowed to a float.
double ZoomTheta(float angle);

// Moves zoomAngle on and returns the unnarrowed angle of this call.
double NextZoomAngle();

// The rectangle ZoomBlurField zooms towards at the angle theta.
ZoomRectangle ZoomRectangleAt(double theta);

extern "C" int32_t VORTAFEN_CDECL RenderFrame(EffectInstance* instance, FrameContext* frame);
