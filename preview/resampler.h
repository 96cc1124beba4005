// Interleaved float samples from one rate to another, by libswresample: for
// a stream that changes its rate in the middle (brought back to its first
// rate, so the frames' clock stays right) and for an MP4's sound at a rate
// the AAC encoder does not take.
#pragma once
#include <cstdint>
#include <vector>

struct SwrContext;

struct Resampler {
  SwrContext* context = nullptr;
  int channels = 0, fromRate = 0, toRate = 0;
  int64_t framesIn = 0, framesOut = 0;
};

// False when libswresample refuses the rates or the channel count.
bool OpenResampler(int channels, int fromRate, int toRate, Resampler* resampler);

// Converts `frames` frames of `channels` interleaved floats and appends what
// comes out (fewer frames at first: the filter holds some back) to *out.
// The number of frames appended, or -1.
long Resample(Resampler* resampler, const float* samples, long frames, std::vector<float>* out);

// What the filter still holds, appended to *out, so that all that came out
// is as long as all that went in (at the new rate, to the nearest frame);
// the number of frames appended.
long FlushResampler(Resampler* resampler, std::vector<float>* out);

void CloseResampler(Resampler* resampler);
