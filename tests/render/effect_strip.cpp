// Renders frames of the effect from a synthetic signal and writes a few of
// them side by side as a PNG: the picture of the effect in the README.
//   effect-strip docs/effect.png
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "plugin/renderer.h"

namespace {

// A chord that swells and fades: the waveform as the host hands it (128 is
// silence), and a spectrum of three peaks that drift.
void SynthesiseSignals(FrameContext* frame, int frameNumber) {
  double loudness = 0.55 + 0.45 * std::sin(frameNumber * 0.05);
  for (int i = 0; i < 768; i++) {
    double t = i / 256.0;
    double wave = std::sin(2 * M_PI * 3 * t + frameNumber * 0.3) + 0.5 * std::sin(2 * M_PI * 7 * t) +
                  0.25 * std::sin(2 * M_PI * 13 * t - frameNumber * 0.1);
    frame->sampleSignal[i] = static_cast<uint8_t>(128 + 127 * loudness * wave / 1.75);
  }
  for (int i = 0; i < 1408; i++) {
    double level = 0;
    for (double peak : {6.0 + 3 * std::sin(frameNumber * 0.07), 22.0, 41.0 + 5 * std::cos(frameNumber * 0.04)})
      level += std::exp(-(i - peak) * (i - peak) / 18.0);
    frame->spectreSignal[i] = static_cast<uint8_t>(std::fmin(255.0, 255 * loudness * level));
  }
}

bool WritePng(const char* path, const std::vector<uint8_t>& rgb, int width, int height) {
  FILE* file = fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) png_write_row(png, const_cast<uint8_t*>(&rgb[size_t(y) * width * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fprintf(stderr, "usage: effect-strip out.png\n"), 2;
  // Frames shown: the waveform after a while, then the spectrum.
  const int shown[] = {40, 90, 150, 200};
  const int kShown = 4, kGap = 4;
  const int width = kShown * kImageWidth + (kShown - 1) * kGap;
  std::vector<uint8_t> strip(size_t(width) * kImageHeight * 3, 255);

  EffectInstance* instance = CreateInstance();
  std::unique_ptr<FrameContext> frame(new FrameContext);
  memset(frame.get(), 0, sizeof *frame);
  int next = 0;
  for (int f = 1; f <= shown[kShown - 1]; f++) {
    SynthesiseSignals(frame.get(), f);
    frame->signalSelector = f <= 120 ? kSelectSample : kSelectSpectre;
    RenderFrame(instance, frame.get());
    if (f != shown[next]) continue;
    for (int y = 0; y < kImageHeight; y++)
      for (int x = 0; x < kImageWidth; x++) {
        uint32_t pixel = frame->image[y * kImageWidth + x];
        uint8_t* out = &strip[(size_t(y) * width + next * (kImageWidth + kGap) + x) * 3];
        out[0] = static_cast<uint8_t>(pixel >> 16);
        out[1] = static_cast<uint8_t>(pixel >> 8);
        out[2] = static_cast<uint8_t>(pixel);
      }
    next++;
  }
  DestroyInstance(instance);
  return WritePng(argv[1], strip, width, kImageHeight) ? 0 : 1;
}
