// RenderFrame: colour table, signal row, colour index, zoom angle.
#include "plugin/renderer.h"

#include "plugin/raster.h"
#include "plugin/float_mode.h"
#include "plugin/sine.h"
#include "plugin/truncate.h"

int32_t colourIndex = 0;
float zoomAngle = 1.36f;

// 6.283/3 and 2 * 6.283/3 as floats: the three channels are a third of the
// effect's 6.283-radian turn apart, not of 2 pi.
static const double kGreenShift = static_cast<double>(2.0943334102630615f);
static const double kBlueShift = static_cast<double>(4.188666820526123f);

// One colour from the running phase copies r[0..6].
static uint32_t ColourAt(const double r[kOscillators]) {
  // Each product lies in [2, 765]; the low 8 bits make it wrap, not clamp.
  uint32_t red = static_cast<uint32_t>(
      Truncate((0.5 * Sine(r[6]) + 2.5) * (127 * Sine(Sine(r[1]) + (r[0] - r[3])) + 128)) & 255);
  uint32_t green = static_cast<uint32_t>(
      Truncate((127 * Sine((r[2] - r[5]) + Sine(r[3])) + 128) * (0.5 * Sine(r[6] + kGreenShift) + 2.5)) &
      255);
  uint32_t blue = static_cast<uint32_t>(
      Truncate((127 * Sine((r[4] - r[1]) + Sine(r[5])) + 128) * (0.5 * Sine(r[6] + kBlueShift) + 2.5)) &
      255);
  return red << 16 | green << 8 | blue;
}

static void StartRunningPhases(const EffectInstance* instance, double r[kOscillators]) {
  for (int k = 0; k < kOscillators; k++) r[k] = instance->phase[k];
}

void BuildColourTable(const EffectInstance* instance, uint32_t table[kColourTableEntries]) {
  double r[kOscillators];
  StartRunningPhases(instance, r);
  for (int i = 0; i < kColourTableEntries / 2; i++) {
    table[i] = table[kColourTableEntries - 1 - i] = ColourAt(r);
    for (int k = 0; k < kOscillators; k++) r[k] += instance->speed[k];
  }
}

uint32_t ColourTableEntry(const EffectInstance* instance, int32_t index) {
  int32_t step = index < kColourTableEntries / 2 ? index : kColourTableEntries - 1 - index;
  // The same sequence of double additions as the full table: r + step * s
  // would round differently.
  double r[kOscillators];
  StartRunningPhases(instance, r);
  for (int32_t i = 0; i < step; i++)
    for (int k = 0; k < kOscillators; k++) r[k] += instance->speed[k];
  return ColourAt(r);
}

void AdvancePhases(EffectInstance* instance) {
  for (int k = 0; k < kOscillators; k++)
    instance->phase[k] = static_cast<float>(static_cast<double>(instance->phase[k]) + instance->speed[k]);
}

// 1/320 as a float, widened: the resampling positions use this, not 0.003125.
static const double kColumnScale = static_cast<double>(0.003125f);
static const double kRowScale = 0.00390625;  // 1/256, exact

// Interpolates entries n and n + 1 with the weights the effect has always
// used: f on the lower neighbour, 1 - f on the upper (the reverse of the
// usual), so a column on an exact entry shows the entry after it.
static uint8_t ResampledValue(const uint8_t* signal, double position) {
  int32_t n = Truncate(position);
  double f = position - n;
  double v = f * signal[n] + (1 - f) * signal[n + 1];
  return static_cast<uint8_t>(Truncate((v * 200) * kRowScale));
}

void BuildSignalRow(const FrameContext* frame, uint8_t row[kSignalRowLength]) {
  switch (frame->signalSelector) {
    case kSelectSample:
      // Positions 0 to 254.2: entries 0..255 are read.
      for (int i = 0; i < kSignalRowLength; i++)
        row[i] = ResampledValue(frame->sampleSignal, (i * 255) * kColumnScale);
      break;
    case kSelectSpectre:
      // Positions 0 to 63.1 over the half row, mirrored: entries 0..64.
      for (int i = 0; i < kSignalRowLength / 2; i++)
        row[i] = row[kSignalRowLength - 1 - i] = ResampledValue(frame->spectreSignal, (i * 127) * kColumnScale);
      break;
    default:
      // No input of that number: a flat row, drawn as a dot at the centre.
      for (int i = 0; i < kSignalRowLength; i++) row[i] = 0;
      break;
  }
}

int32_t NextColourIndex() {
  colourIndex = colourIndex + 1 >= kColourTableEntries ? 0 : colourIndex + 1;
  return colourIndex;
}

// 0.2 as a float, widened.
static const double kZoomStep = static_cast<double>(0.2f);
static const double kOneThird = static_cast<double>(1.0f / 3.0f);

double ZoomTheta(float angle) { return static_cast<double>(angle) + kZoomStep; }

double NextZoomAngle() {
  double theta = ZoomTheta(zoomAngle);
  // Stored as a float: from 2^22 on, + 0.2 no longer moves it.
  zoomAngle = static_cast<float>(theta);
  return theta;
}

ZoomRectangle ZoomRectangleAt(double theta) {
  double a = theta * kOneThird;
  double b = theta * 0.25;
  double cosTheta = Cosine(theta);
  double sinTheta = Sine(theta);
  // The corners wander within 5 pixels of (6, 6) and 4 of (314, 194).
  return ZoomRectangle{
      Truncate(5 * (Sine(a) * cosTheta) + 6),
      Truncate(5 * (Cosine(a) * sinTheta) + 6),
      Truncate(4 * (Sine(b) * cosTheta) + 314),
      Truncate(4 * (Cosine(b) * sinTheta) + 194),
  };
}

static __attribute__((noinline)) void RenderFrameInPluginMode(EffectInstance* instance, FrameContext* frame) {
  // Of the table only the entry drawn this call is computed.
  int32_t index = NextColourIndex();
  uint32_t colour = ColourTableEntry(instance, index);
  AdvancePhases(instance);

  uint8_t row[kSignalRowLength];
  BuildSignalRow(frame, row);
  PlotSignal(row, frame->image, colour);

  ZoomRectangle zoom = ZoomRectangleAt(NextZoomAngle());
  ZoomBlurField(zoom.x0, zoom.y0, zoom.x1, zoom.y1, frame->image);
}

extern "C" int32_t VORTAFEN_CDECL RenderFrame(EffectInstance* instance, FrameContext* frame) {
  uint32_t callerMode = EnterPluginFloatMode();
  RenderFrameInPluginMode(instance, frame);
  LeavePluginFloatMode(callerMode);
  return 0;
}
