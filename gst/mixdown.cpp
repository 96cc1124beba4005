// Interleaved samples to a mono mix.
#include "gst/mixdown.h"

#include <cstring>

// Byte by byte, so that the result does not depend on the machine's order.
static float SampleAt(const uint8_t* bytes, SampleFormat format, size_t index) {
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

void MixToMono(const uint8_t* bytes, SampleFormat format, int channels, size_t frames, float* mono) {
  for (size_t frame = 0; frame < frames; frame++) {
    double sum = 0;
    for (int c = 0; c < channels; c++) sum += SampleAt(bytes, format, frame * channels + c);
    mono[frame] = static_cast<float>(sum / channels);
  }
}
