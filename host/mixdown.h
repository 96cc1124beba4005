// The mono mix that the analysis takes, made one way for every host (the
// preview from a file, the element from buffers, the page from the
// browser's planar channels):
//   each sample as a float (16-bit samples are s / 32768, as libsndfile and
//   the browser read them); a sample that is not finite (NaN, +Inf, -Inf)
//   counts as silence, since it says nothing of the sound's level and one
//   of them would otherwise fill a whole window's spectrum;
//   the channels summed in double, divided by their number and rounded to
//   float once.
#pragma once
#include <cstddef>
#include <cstdint>

enum SampleFormat { kSamplesS16LE, kSamplesF32LE };

// The sample as the mix takes it: itself, or 0 when it is not finite.
float FiniteOrSilence(float sample);

// `frames` frames of `channels` interleaved floats into mono[0..frames-1].
void MixInterleaved(const float* samples, size_t frames, int channels, float* mono);

// The same from interleaved little-endian bytes, read byte by byte so that
// the result does not depend on the machine's byte order.
void MixInterleavedBytes(const uint8_t* bytes, SampleFormat format, int channels, size_t frames,
                         float* mono);

// The same from planar channels, channel c's frames at planar[c * frames].
// `mono` may be `planar` itself: each frame is read whole before its mix is
// written over channel 0's sample.
void MixPlanar(const float* planar, size_t frames, int channels, float* mono);
