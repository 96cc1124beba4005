// Waveform bytes and an FFTW spectrum, per frame.
#include "host/analysis.h"

#include <cmath>
#include <cstring>

static const double kPi = 3.14159265358979323846;

bool CreateAnalyzer(SignalAnalyzer* analyzer) {
  memset(analyzer, 0, sizeof *analyzer);
  analyzer->windowed = fftw_alloc_real(kFftSize);
  analyzer->bins = fftw_alloc_complex(kSpectreBins);
  if (!analyzer->windowed || !analyzer->bins) {
    DestroyAnalyzer(analyzer);
    return false;
  }
  // FFTW_ESTIMATE: plans at once and gives the same plan, so the same bytes, every run.
  analyzer->plan = fftw_plan_dft_r2c_1d(kFftSize, analyzer->windowed, analyzer->bins, FFTW_ESTIMATE);
  if (!analyzer->plan) {
    DestroyAnalyzer(analyzer);
    return false;
  }
  double sum = 0;
  for (int i = 0; i < kFftSize; i++) {
    analyzer->hann[i] = 0.5 - 0.5 * cos(2 * kPi * i / static_cast<double>(kFftSize));
    sum += analyzer->hann[i];
  }
  // A sine of amplitude A centred on a bin gives |X| = A * sum(window) / 2.
  analyzer->fullScale = sum / 2;
  return true;
}

void DestroyAnalyzer(SignalAnalyzer* analyzer) {
  if (analyzer->plan) fftw_destroy_plan(analyzer->plan);
  if (analyzer->windowed) fftw_free(analyzer->windowed);
  if (analyzer->bins) fftw_free(analyzer->bins);
  analyzer->plan = nullptr;
  analyzer->windowed = nullptr;
  analyzer->bins = nullptr;
}

uint8_t WaveformByte(double sample) {
  if (std::isnan(sample)) return 128;  // a damaged sample reads as silence
  double level = floor(128.0 + 128.0 * sample);
  if (level < 0) return 0;
  if (level > 255) return 255;
  return static_cast<uint8_t>(level);
}

static uint8_t SpectreByte(double magnitude, double fullScale) {
  if (!(magnitude > 0)) return 0;
  double db = 20.0 * log10(magnitude / fullScale);
  double step = floor((db + kSpectreRangeDb) / kSpectreDbPerStep + 0.5);
  if (!(step > 0)) return 0;
  if (step > 255) return 255;
  return static_cast<uint8_t>(step);
}

static float SampleAt(const float* mono, size_t count, int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= count) return 0.0f;
  return mono[index];
}

void AnalyzeWindow(SignalAnalyzer* analyzer, const float* window, double gain,
                   FrameSignals* signals) {
  const float* wave = window + (kFftSize - kWaveformLength) / 2;
  for (int i = 0; i < kWaveformLength; i++) signals->sample[i] = WaveformByte(gain * wave[i]);

  for (int i = 0; i < kFftSize; i++) analyzer->windowed[i] = gain * window[i] * analyzer->hann[i];
  fftw_execute(analyzer->plan);
  for (int k = 0; k < kSpectreBins; k++) {
    double magnitude = hypot(analyzer->bins[k][0], analyzer->bins[k][1]);
    signals->spectre[k] = SpectreByte(magnitude, analyzer->fullScale);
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
