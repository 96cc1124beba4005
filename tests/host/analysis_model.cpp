/*
 * Turns one window of samples into waveform bytes and spectrum bytes with a plain FFT.
 * AnalyzeWindow takes the waveform straight from the window, then has Spectrum weight and
 * transform it, and grades each bin's squared magnitude with SpectreByte. The analyzer is only
 * read; results go to the caller's arrays.
 */
#include "tests/host/analysis_model.h"

#include "host/analysis_tables.h"

namespace model {

static void TransformInPlace(double* re, double* im) {
  // j counts in bit-reversed order: for 8 points it runs 4, 2, 6, 1, 5, 3, 7. Swapping only when i
  // < j keeps a pair from being swapped back.
  for (int i = 1, j = 0; i < kFftSize; i++) {
    int bit = kFftSize >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) {
      double t = re[i]; re[i] = re[j]; re[j] = t;
      t = im[i]; im[i] = im[j]; im[j] = t;
    }
  }
  for (int length = 2; length <= kFftSize; length <<= 1) {
    const int stride = kFftSize / length;
    for (int start = 0; start < kFftSize; start += length) {
      for (int k = 0; k < length / 2; k++) {
        const int angle = k * stride;
        const double wr = kCosineTable[angle];
        // Minus the sine, read a quarter turn back in the cosine table; the mask wraps the
        // negative index.
        const double wi = -kCosineTable[(angle - kFftSize / 4) & (kFftSize - 1)];
        const int a = start + k, b = a + length / 2;
        const double xr = re[b] * wr - im[b] * wi;
        const double xi = re[b] * wi + im[b] * wr;
        re[b] = re[a] - xr;
        im[b] = im[a] - xi;
        re[a] += xr;
        im[a] += xi;
      }
    }
  }
}

void Spectrum(const SignalAnalyzer* analyzer, const float* window, double gain, double* re, double* im) {
  for (int i = 0; i < kFftSize; i++) {
    re[i] = gain * window[i] * analyzer->hann[i];
    im[i] = 0;
  }
  TransformInPlace(re, im);
}

uint8_t SpectreByte(const SignalAnalyzer* analyzer, double power) {
  int low = 0, high = 255;
  // Rounding the middle up lets low advance when high is low + 1. NaN fails every comparison and
  // ends at 0.
  while (low < high) {
    int middle = (low + high + 1) / 2;
    if (power >= analyzer->stepPower[middle]) low = middle;
    else high = middle - 1;
  }
  return static_cast<uint8_t>(low);
}

void AnalyzeWindow(const SignalAnalyzer* analyzer, const float* window, double gain, double* re, double* im,
                   FrameSignals* signals) {
  const float* wave = window + (kFftSize - kWaveformLength) / 2;
  for (int i = 0; i < kWaveformLength; i++) signals->sample[i] = WaveformByte(gain * wave[i]);
  Spectrum(analyzer, window, gain, re, im);
  for (int k = 0; k < kSpectreBins; k++) signals->spectre[k] = model::SpectreByte(analyzer, re[k] * re[k] + im[k] * im[k]);
}

}  // namespace model
