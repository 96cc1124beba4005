// Small helpers shared by the render tests: a seeded generator, frames on
// the heap, instances with given oscillators.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "plugin/frame.h"
#include "plugin/instance.h"
#include "plugin/raster.h"
#include "plugin/renderer.h"
#include "tests/render/model.h"

namespace render_test {

// xorshift64*: reproducible test data, independent of the plug-in's own
// generator.
struct TestRandom {
  uint64_t state;
  explicit TestRandom(uint64_t seed) : state(seed ? seed : 1) {}
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ull;
  }
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>((Next() >> 32) % bound); }
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
};

inline std::unique_ptr<FrameContext> NewFrame() {
  std::unique_ptr<FrameContext> frame(new FrameContext);
  memset(frame.get(), 0, sizeof *frame);
  return frame;
}

inline void FillImage(uint32_t* image, TestRandom& random, bool withHighBits = false) {
  for (int i = 0; i < kImagePixels; i++) {
    uint32_t pixel = static_cast<uint32_t>(random.Next() >> 32);
    image[i] = withHighBits ? pixel : pixel & 0xFFFFFFu;
  }
}

inline void FillBytes(uint8_t* bytes, size_t count, TestRandom& random) {
  for (size_t i = 0; i < count; i++) bytes[i] = static_cast<uint8_t>(random.Next() >> 56);
}

inline EffectInstance MakeInstance(const float (&phase)[7], const float (&speed)[7]) {
  EffectInstance instance;
  memset(&instance, 0, sizeof instance);
  memcpy(instance.phase, phase, sizeof instance.phase);
  memcpy(instance.speed, speed, sizeof instance.speed);
  return instance;
}

// The first instance CreateInstance makes on a fresh thread.
inline EffectInstance FirstInstance() {
  return MakeInstance({41, 18467, 6334, 26500, 19169, 15724, 11478},
                      {0.0895962417f, 0.0822840035f, 0.07466048f, 0.0174108092f, 0.0858943462f,
                       0.0710501447f, 0.0513534956f});
}

// An instance as CreateInstance could make it, possibly long in use: phases
// anywhere up to where a float phase stops growing.
inline EffectInstance RandomInstance(TestRandom& random) {
  EffectInstance instance;
  memset(&instance, 0, sizeof instance);
  for (int k = 0; k < 7; k++) {
    instance.phase[k] = static_cast<float>(random.Below(8) == 0 ? random.Uniform() * 2.5e6
                                                                : random.Below(32768) + random.Uniform() * 4000);
    instance.speed[k] = static_cast<float>(random.Uniform() * 0.1);
  }
  return instance;
}

inline uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue) { return red << 16 | green << 8 | blue; }

// The product's module-wide values, in the model's record for comparison.
inline model::ModuleState ProductState() {
  model::ModuleState state;
  state.colourIndex = colourIndex;
  state.zoomAngle = zoomAngle;
  state.fieldParity = fieldParity;
  return state;
}

}  // namespace render_test
