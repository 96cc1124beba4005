// Interleaved little-endian audio to the mono mix that the analysis takes,
// made exactly as the preview makes it from a file: each sample as a float
// (16-bit samples are s / 32768, as libsndfile reads them), the channels
// summed in double, divided by their number and rounded to float once.
#pragma once
#include <cstddef>
#include <cstdint>

enum SampleFormat { kSamplesS16LE, kSamplesF32LE };

// `frames` frames of `channels` samples each from `bytes` into mono[0..frames-1].
void MixToMono(const uint8_t* bytes, SampleFormat format, int channels, size_t frames, float* mono);
