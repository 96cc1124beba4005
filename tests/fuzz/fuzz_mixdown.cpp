// libFuzzer target: every sample layout a host hands the mix (interleaved
// 16-bit or float bytes as the element gets them, interleaved floats as the
// preview decodes them, planar floats as the page gets them, in place or
// not), from any bytes and 1 to 64 channels. Each in a heap block of its
// exact size. Beyond not reading or writing past them:
//   - every layout of the same samples gives the same bits: one rule for all;
//   - every mixed sample is finite, and no louder than the loudest finite
//     input (NaN and infinities count as silence);
//   - 16-bit samples mix into [-1, 1), and one channel is the sample itself
//     (exactly s / 32768, or the float's own bits when it is finite).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/mixdown.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

template <typename T>
T* Block(size_t count) {
  return static_cast<T*>(malloc(count ? count * sizeof(T) : 1));
}

bool SameBits(float a, float b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size, 0};
  const uint8_t choice = in.Byte();
  const SampleFormat format = choice & 1 ? kSamplesF32LE : kSamplesS16LE;
  const int channels = 1 + (choice >> 1) % 64;
  const size_t sampleBytes = format == kSamplesS16LE ? 2 : 4;
  const size_t frames = in.Left() / (sampleBytes * channels);
  const size_t count = frames * channels;

  uint8_t* bytes = Block<uint8_t>(count * sampleBytes);
  memcpy(bytes, data + in.at, count * sampleBytes);
  float* interleaved = Block<float>(count);
  float loudest = 0;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* at = bytes + i * sampleBytes;
    if (format == kSamplesS16LE) {
      interleaved[i] = static_cast<float>(static_cast<int16_t>(at[0] | at[1] << 8)) / 32768.0f;
    } else {
      const uint32_t word = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
      memcpy(&interleaved[i], &word, sizeof word);
    }
    if (std::isfinite(interleaved[i]) && std::fabs(interleaved[i]) > loudest) loudest = std::fabs(interleaved[i]);
  }

  float* fromBytes = Block<float>(frames);
  float* fromFloats = Block<float>(frames);
  float* fromPlanar = Block<float>(frames);
  float* planar = Block<float>(count);
  for (size_t f = 0; f < frames; f++)
    for (int c = 0; c < channels; c++) planar[c * frames + f] = interleaved[f * channels + c];
  MixInterleavedBytes(bytes, format, channels, frames, fromBytes);
  MixInterleaved(interleaved, frames, channels, fromFloats);
  MixPlanar(planar, frames, channels, fromPlanar);
  MixPlanar(planar, frames, channels, planar);  // in place, as the page does

  for (size_t f = 0; f < frames; f++) {
    const float mono = fromBytes[f];
    FUZZ_CHECK(SameBits(mono, fromFloats[f]) && SameBits(mono, fromPlanar[f]) && SameBits(mono, planar[f]),
               "frame %zu of %d channels: bytes %a, floats %a, planar %a, in place %a", f, channels, mono,
               fromFloats[f], fromPlanar[f], planar[f]);
    FUZZ_CHECK(std::isfinite(mono) && std::fabs(mono) <= loudest, "frame %zu mixes to %a, the loudest is %a", f,
               mono, loudest);
    if (format == kSamplesS16LE) FUZZ_CHECK(mono >= -1.0f && mono < 1.0f, "a 16-bit frame mixes to %a", mono);
    if (channels == 1) {
      const float own = std::isfinite(interleaved[f]) ? interleaved[f] : 0.0f;
      FUZZ_CHECK(SameBits(mono, own) || (mono == 0 && own == 0), "one channel: %a mixes to %a", own, mono);
    }
  }
  free(bytes);
  free(interleaved);
  free(fromBytes);
  free(fromFloats);
  free(fromPlanar);
  free(planar);
  return 0;
}
