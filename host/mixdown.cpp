// Interleaved or planar samples to the mono mix.
#include "host/mixdown.h"

#include <cmath>
#include <cstring>

float FiniteOrSilence(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

static float ByteSampleAt(const uint8_t* bytes, SampleFormat format, size_t index) {
  if (format == kSamplesS16LE) {
    const uint8_t* at = bytes + 2 * index;
    int16_t value = static_cast<int16_t>(at[0] | at[1] << 8);
    return static_cast<float>(value) * (1.0f / 32768.0f);  // exact: a power of two
  }
  const uint8_t* at = bytes + 4 * index;
  uint32_t word = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
  float value;
  memcpy(&value, &word, sizeof value);
  return value;
}

// Every layout ends here, so the sum's order and its one rounding are the
// same whichever host made the frame.
template <typename SampleOf>
static void Mix(size_t frames, int channels, float* mono, SampleOf sampleOf) {
  for (size_t frame = 0; frame < frames; frame++) {
    double sum = 0;
    for (int c = 0; c < channels; c++) sum += FiniteOrSilence(sampleOf(frame, c));
    mono[frame] = static_cast<float>(sum / channels);
  }
}

void MixInterleaved(const float* samples, size_t frames, int channels, float* mono) {
  Mix(frames, channels, mono, [&](size_t frame, int c) { return samples[frame * channels + c]; });
}

void MixInterleavedBytes(const uint8_t* bytes, SampleFormat format, int channels, size_t frames,
                         float* mono) {
  Mix(frames, channels, mono,
      [&](size_t frame, int c) { return ByteSampleAt(bytes, format, frame * channels + c); });
}

void MixPlanar(const float* planar, size_t frames, int channels, float* mono) {
  Mix(frames, channels, mono, [&](size_t frame, int c) { return planar[c * frames + frame]; });
}
