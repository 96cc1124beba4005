// Waveform bytes and a spectrum, per frame.
#include "host/analysis.h"

#include "host/analysis_tables.h"

#include <cmath>
#include <cstring>

bool CreateAnalyzer(SignalAnalyzer* analyzer) {
  memset(analyzer, 0, sizeof *analyzer);
  double sum = 0;
  for (int i = 0; i < kFftSize; i++) {
    analyzer->hann[i] = 0.5 - 0.5 * kCosineTable[i];
    sum += analyzer->hann[i];
  }
  // A sine of amplitude A centred on a bin gives |X| = A * sum(window) / 2.
  const double fullScale = sum / 2;
  analyzer->fullScalePower = fullScale * fullScale;
  for (int step = 1; step < 256; step++)
    analyzer->stepPower[step] = analyzer->fullScalePower * kStepPowerRatio[step];
  return true;
}

void DestroyAnalyzer(SignalAnalyzer* analyzer) { (void)analyzer; }

uint8_t WaveformByte(double sample) {
  if (std::isnan(sample)) return 128;  // a damaged sample reads as silence
  double level = floor(128.0 + 128.0 * sample);
  if (level < 0) return 0;
  if (level > 255) return 255;
  return static_cast<uint8_t>(level);
}

// The thresholds rise with the step, so the byte is found by bisection.
// Comparing squared magnitudes with tabled thresholds, rather than taking
// log10 of the magnitude, keeps the maths library out of the result.
uint8_t SpectreByte(const SignalAnalyzer* analyzer, double power) {
  int low = 0, high = 255;  // power reaches stepPower[low] (0 always), not stepPower[high + 1]
  while (low < high) {
    int middle = (low + high + 1) / 2;
    if (power >= analyzer->stepPower[middle]) low = middle;  // false for NaN: silence
    else high = middle - 1;
  }
  return static_cast<uint8_t>(low);
}

// In place, radix 2, decimation in time: bit-reversed order, then log2(N)
// passes of butterflies. The twiddle e^(-2 pi i k / N) is cos - i sin with
// sin(x) = cos(x - pi / 2), both from the cosine table.
static void TransformInPlace(double* re, double* im) {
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
        const int angle = k * stride;  // 2 pi angle / N
        const double wr = kCosineTable[angle];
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

static float SampleAt(const float* mono, size_t count, int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= count) return 0.0f;
  return mono[index];
}

void AnalyzeWindow(SignalAnalyzer* analyzer, const float* window, double gain,
                   FrameSignals* signals) {
  const float* wave = window + (kFftSize - kWaveformLength) / 2;
  for (int i = 0; i < kWaveformLength; i++) signals->sample[i] = WaveformByte(gain * wave[i]);

  for (int i = 0; i < kFftSize; i++) {
    analyzer->real[i] = gain * window[i] * analyzer->hann[i];
    analyzer->imaginary[i] = 0;
  }
  TransformInPlace(analyzer->real, analyzer->imaginary);
  for (int k = 0; k < kSpectreBins; k++) {
    const double re = analyzer->real[k], im = analyzer->imaginary[k];
    signals->spectre[k] = SpectreByte(analyzer, re * re + im * im);
  }
}

void AnalyzeFrame(SignalAnalyzer* analyzer, const float* mono, size_t count, int64_t centre,
                  double gain, FrameSignals* signals) {
  float window[kFftSize];
  const int64_t start = centre - kFftSize / 2;
  for (int i = 0; i < kFftSize; i++) window[i] = SampleAt(mono, count, start + i);
  AnalyzeWindow(analyzer, window, gain, signals);
}

void ResetSampleWindow(SampleWindow* window) { memset(window, 0, sizeof *window); }

size_t AppendSamples(SampleWindow* window, const float* samples, size_t count, int64_t until) {
  size_t room = until > window->count ? static_cast<size_t>(until - window->count) : 0;
  size_t taken = count < room ? count : room;
  for (size_t i = 0; i < taken; i++) window->ring[(window->count + i) % kFftSize] = samples[i];
  window->count += static_cast<int64_t>(taken);
  return taken;
}

void CopyWindow(const SampleWindow* window, int64_t centre, float* out) {
  const int64_t start = centre - kFftSize / 2;
  const int64_t oldest = window->count - kFftSize;  // older samples have left the ring
  for (int i = 0; i < kFftSize; i++) {
    int64_t index = start + i;
    bool held = index >= 0 && index >= oldest && index < window->count;
    out[i] = held ? window->ring[index % kFftSize] : 0.0f;
  }
}

double SpectreBinHz(int bin, int sampleRate) {
  return static_cast<double>(bin) * sampleRate / static_cast<double>(kFftSize);
}
