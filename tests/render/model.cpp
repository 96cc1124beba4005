// The model: each function follows the steps of the effect in order, with
// the products where the steps have products.
#include "tests/render/model.h"

#include "plugin/sine.h"
#include "plugin/truncate.h"

namespace model {

void PlotPoint(uint32_t* image, int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || x >= 320 || y < 0 || y >= 200) return;
  image[y * 320 + x] = colour;
}

void PlotSignal(const uint8_t* signalRow, uint32_t* image, uint32_t colour) {
  for (int32_t i = 1; i <= 318; i++) {
    // 52428 / 65536 is just under 0.8, so the 318 points read entries 0 to 253. The product rounds
    // down where 0.8 would not: i = 6 gives 262140 / 65536 = 3, not 4.
    uint32_t readPosition = 52428u * static_cast<uint32_t>(i - 1);
    uint32_t n = readPosition / 65536u;
    double v = signalRow[n];
    double a = (i * 6.283) * 0.003125;
    double X = (Cosine(a) * v) * 1.2499999813735487 + 320.0;
    double Y = (Sine(a) * v) * 0.7812500174622987 + 200.0;
    int32_t x = Truncate(X) / 2;
    int32_t y = Truncate(Y) / 2;
    PlotPoint(image, x, y, colour);
  }
}

void ZoomBlurField(ModuleState& state, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t* image) {
  if (x0 < 0) x0 = 0;
  if (x0 > 319) x0 = 319;
  if (x1 < 0) x1 = 0;
  if (x1 > 319) x1 = 319;
  if (y0 < 0) y0 = 0;
  if (y0 > 199) y0 = 199;
  if (y1 < 0) y1 = 0;
  if (y1 > 199) y1 = 199;
  // Clamping can make a rectangle empty, so this test follows it. It returns before fieldParity is
  // touched: a refused call uses up no field.
  if (x0 == x1 || y0 == y1) return;
  if (x1 < x0 || y1 < y0) return;  // the plug-in's choice for inverted rectangles

  // Steps are in 1/4096 pixel, rounded down, so the right and bottom edges are never a source:
  // columns 6 to 314 give sx = 3942, and x = 319 reads 6 + 307 = 313.
  uint32_t sx = (static_cast<uint32_t>(x1 - x0) * 4096u) / 320u;
  uint32_t sy = (static_cast<uint32_t>(y1 - y0) * 4096u) / 200u;
  uint32_t p = 1u - state.fieldParity;

  for (uint32_t y = p; y <= p + 198; y += 2) {
    uint32_t s = static_cast<uint32_t>(y0) + (y * sy) / 4096u;
    for (uint32_t x = 0; x < 320; x++) {
      uint32_t u = static_cast<uint32_t>(x0) + (x * sx) / 4096u;
      // Source and destination are one image, so S may already hold a result of this pass. The
      // order of lines and columns is therefore part of the result.
      uint32_t S = image[s * 320 + u];
      uint32_t D = image[y * 320 + x];
      uint32_t red = (((S >> 16) & 255) + ((D >> 16) & 255)) >> 1;
      uint32_t green = (((S >> 8) & 255) + ((D >> 8) & 255)) >> 1;
      uint32_t blue = ((S & 255) + (D & 255)) >> 1;
      image[y * 320 + x] = red * 65536 + green * 256 + blue;
    }
  }
  state.fieldParity = static_cast<uint8_t>(p);
}

void BuildColourTable(const EffectInstance& instance, uint32_t table[400]) {
  double r0 = instance.phase[0], r1 = instance.phase[1], r2 = instance.phase[2], r3 = instance.phase[3];
  double r4 = instance.phase[4], r5 = instance.phase[5], r6 = instance.phase[6];
  double s0 = instance.speed[0], s1 = instance.speed[1], s2 = instance.speed[2], s3 = instance.speed[3];
  double s4 = instance.speed[4], s5 = instance.speed[5], s6 = instance.speed[6];
  for (int i = 0; i < 200; i++) {
    // The product lies between 2 * 1 and 3 * 255, so the remainder is never negative. Zero phases
    // give 2.5 * 128 = 320, which wraps to 64.
    int32_t red = Truncate((0.5 * Sine(r6) + 2.5) * (127 * Sine(Sine(r1) + (r0 - r3)) + 128)) % 256;
    int32_t green = Truncate((127 * Sine((r2 - r5) + Sine(r3)) + 128) *
                             (0.5 * Sine(r6 + static_cast<double>(2.0943334102630615f)) + 2.5)) % 256;
    int32_t blue = Truncate((127 * Sine((r4 - r1) + Sine(r5)) + 128) *
                            (0.5 * Sine(r6 + static_cast<double>(4.188666820526123f)) + 2.5)) % 256;
    uint32_t colour = static_cast<uint32_t>(red * 65536 + green * 256 + blue);
    table[i] = colour;
    table[399 - i] = colour;
    // Only the local doubles move here; RenderFrame advances the stored phases, one step per
    // frame.
    r0 = r0 + s0;
    r1 = r1 + s1;
    r2 = r2 + s2;
    r3 = r3 + s3;
    r4 = r4 + s4;
    r5 = r5 + s5;
    r6 = r6 + s6;
  }
}

void BuildSignalRow(const FrameContext& frame, uint8_t row[320]) {
  const double scale = static_cast<double>(0.003125f);
  if (frame.signalSelector == 1) {
    for (int i = 0; i < 320; i++) {
      // Column 319 gives x = 254.2, so n + 1 reaches entry 255 at most.
      double x = (i * 255) * scale;
      int32_t n = Truncate(x);
      double f = x - n;
      double v = f * frame.sampleSignal[n] + (1 - f) * frame.sampleSignal[n + 1];
      row[i] = static_cast<uint8_t>(Truncate((v * 200) * 0.00390625));
    }
  } else if (frame.signalSelector == 2) {
    // Half the columns are computed and the rest mirrored. Column 159 gives x = 63.1, so entry 64
    // is the last one read.
    for (int i = 0; i < 160; i++) {
      double x = (i * 127) * scale;
      int32_t n = Truncate(x);
      double f = x - n;
      double v = f * frame.spectreSignal[n] + (1 - f) * frame.spectreSignal[n + 1];
      uint8_t value = static_cast<uint8_t>(Truncate((v * 200) * 0.00390625));
      row[i] = value;
      row[319 - i] = value;
    }
  } else {
    for (int i = 0; i < 320; i++) row[i] = 0;
  }
}

Rectangle NextZoomRectangle(ModuleState& state) {
  double theta = static_cast<double>(state.zoomAngle) + static_cast<double>(0.2f);
  // The rectangle below uses theta unrounded, while the next call starts from the rounded float.
  state.zoomAngle = static_cast<float>(theta);
  double a = theta * static_cast<double>(1.0f / 3.0f);
  double b = theta * 0.25;
  Rectangle r;
  // The corners stay within 1..11, 310..318 and 190..198, so the rectangle is never empty and each
  // frame switches the field.
  r.x0 = Truncate(5 * (Sine(a) * Cosine(theta)) + 6);
  r.y0 = Truncate(5 * (Cosine(a) * Sine(theta)) + 6);
  r.x1 = Truncate(4 * (Sine(b) * Cosine(theta)) + 314);
  r.y1 = Truncate(4 * (Cosine(b) * Sine(theta)) + 194);
  return r;
}

int32_t RenderFrame(ModuleState& state, EffectInstance* instance, FrameContext* frame) {
  uint32_t table[400];
  // The table must be built before the phases move, since its entry 0 uses them as stored.
  BuildColourTable(*instance, table);
  for (int k = 0; k < 7; k++)
    instance->phase[k] = static_cast<float>(static_cast<double>(instance->phase[k]) + instance->speed[k]);

  uint8_t row[320];
  BuildSignalRow(*frame, row);

  // The index moves before it is used: a fresh state draws its first frame with entry 1, and 399
  // is followed by 0.
  state.colourIndex = state.colourIndex + 1;
  if (state.colourIndex >= 400) state.colourIndex = 0;
  PlotSignal(row, frame->image, table[state.colourIndex]);

  Rectangle r = NextZoomRectangle(state);
  ZoomBlurField(state, r.x0, r.y0, r.x1, r.y1, frame->image);
  return 0;
}

}  // namespace model
