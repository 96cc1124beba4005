// libFuzzer target: RenderFrame with arbitrary frames and oscillators, and
// ZoomBlurField with arbitrary rectangles. The host fields that the plug-in
// must never read (everything but the selector, sampleSignal[0..255],
// spectreSignal[0..64] and the image) are poisoned for AddressSanitizer, as
// are the instance's reserved bytes; the record sits in a heap block of its
// exact size, so a read past the image is caught too.
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plugin/raster.h"
#include "plugin/renderer.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size, at;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; i++) w = w << 8 | Byte();
    return w;
  }
};

FrameContext* NewPoisonedFrame() {
  FrameContext* frame = static_cast<FrameContext*>(malloc(sizeof(FrameContext)));
  memset(frame, 0, sizeof *frame);
  ASAN_POISON_MEMORY_REGION(frame->hostFields0, sizeof frame->hostFields0);
  ASAN_POISON_MEMORY_REGION(frame->hostFields1, sizeof frame->hostFields1);
  ASAN_POISON_MEMORY_REGION(frame->sampleSignal + kSampleEntriesRead,
                            sizeof frame->sampleSignal - kSampleEntriesRead);
  ASAN_POISON_MEMORY_REGION(frame->spectreSignal + kSpectreEntriesRead,
                            sizeof frame->spectreSignal - kSpectreEntriesRead);
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FrameContext* frame = NewPoisonedFrame();
  Input in{data, size, 0};

  EffectInstance* instance = static_cast<EffectInstance*>(malloc(sizeof(EffectInstance)));
  memset(instance, 0, sizeof *instance);
  ASAN_POISON_MEMORY_REGION(instance->reserved, sizeof instance->reserved);
  // Oscillators: mostly as CreateInstance makes them, sometimes any bits
  // (huge, infinite, NaN), which must still give a defined frame.
  bool anyBits = in.Byte() & 1;
  for (int k = 0; k < 14; k++) {
    uint32_t w = in.Word();
    float value;
    if (anyBits)
      memcpy(&value, &w, sizeof value);
    else
      value = k < 7 ? static_cast<float>(w % 32768u) + static_cast<float>(w >> 15) * 0.001f
                    : static_cast<float>(w % 32768u) * 3.0518509e-06f;
    (k < 7 ? instance->phase[k] : instance->speed[k - 7]) = value;
  }

  frame->signalSelector = in.Byte();
  for (int i = 0; i < kSampleEntriesRead; i++) frame->sampleSignal[i] = in.Byte();
  for (int i = 0; i < kSpectreEntriesRead; i++) frame->spectreSignal[i] = in.Byte();
  uint32_t pattern = in.Word();
  for (int i = 0; i < kImagePixels; i++) frame->image[i] = pattern * static_cast<uint32_t>(i + 1);

  RenderFrame(instance, frame);

  int32_t rectangle[4];
  for (int32_t& v : rectangle) v = static_cast<int32_t>(in.Word());
  ZoomBlurField(rectangle[0], rectangle[1], rectangle[2], rectangle[3], frame->image);

  ASAN_UNPOISON_MEMORY_REGION(instance->reserved, sizeof instance->reserved);
  free(instance);
  return 0;
}
