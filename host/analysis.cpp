// Waveform bytes and a spectrum, per frame.
#include "host/analysis.h"

#include "host/analysis_tables.h"

#include <cmath>
#include <cstring>

// The bucket key of a power: its sign, exponent and top 5 mantissa bits. Keys
// of positive doubles rise with their values; negative values and NaN have
// keys above +infinity's.
static int64_t BucketKey(double power) {
  uint64_t bits;
  memcpy(&bits, &power, sizeof bits);
  return static_cast<int64_t>(bits >> 47);
}

static double BucketStart(int64_t key) {
  const uint64_t bits = static_cast<uint64_t>(key) << 47;
  double start;
  memcpy(&start, &bits, sizeof start);
  return start;
}

// A bucket spans at most a factor 33/32 of power, a step 10^(60/255/10) =
// 1.0557, so no bucket holds two thresholds: the step at a bucket's start
// and one comparison with the next threshold give any power's byte. 60 dB
// is 19.9 octaves of power; 21 leave room for the bucket below step 1 and
// the rounding at both ends.
static void FillBuckets(SignalAnalyzer* analyzer) {
  analyzer->lowestBucketKey = BucketKey(analyzer->stepPower[1]) - 1;
  int step = 0;
  for (int bucket = 0; bucket < kSpectreBuckets; bucket++) {
    const double start = BucketStart(analyzer->lowestBucketKey + bucket);
    while (step < 255 && analyzer->stepPower[step + 1] <= start) step++;
    // 254 at most, so that step + 1 is always a threshold; a power past the
    // last one still reaches 255 through the comparison.
    analyzer->bucketStep[bucket] = static_cast<uint8_t>(step < 254 ? step : 254);
  }
}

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
  FillBuckets(analyzer);
  for (int i = 0, j = 0; i < kFftSize; i++) {
    analyzer->bitReversed[i] = static_cast<uint16_t>(j);
    int bit = kFftSize >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
  }
  // sin(x) = cos(x - pi / 2): the twiddle e^(-2 pi i k / N) is cos - i sin.
  for (int half = 1; half < kFftSize; half <<= 1) {
    for (int k = 0; k < half; k++) {
      const int angle = k * (kFftSize / (2 * half));  // 2 pi angle / N
      analyzer->twiddleReal[half - 1 + k] = kCosineTable[angle];
      analyzer->twiddleImaginary[half - 1 + k] = -kCosineTable[(angle - kFftSize / 4) & (kFftSize - 1)];
    }
  }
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

// Comparing squared magnitudes with tabled thresholds, rather than taking
// log10 of the magnitude, keeps the maths library out of the result. The
// bucket of the power gives the step below it; the byte is that step, one
// more if the power reaches the next threshold, and 0 where the power does
// not even reach the bucket's step (NaN, a negative value). No branch: a
// spectrum's bytes go up and down at random.
uint8_t SpectreByte(const SignalAnalyzer* analyzer, double power) {
  int64_t bucket = BucketKey(power) - analyzer->lowestBucketKey;
  bucket = bucket < 0 ? 0 : bucket;
  bucket = bucket < kSpectreBuckets - 1 ? bucket : kSpectreBuckets - 1;
  const int step = analyzer->bucketStep[bucket];
  const int byte = step + (power >= analyzer->stepPower[step + 1]);
  const int held = power >= analyzer->stepPower[step];  // false for NaN
  return static_cast<uint8_t>(byte & -held);
}

// In place, radix 2, decimation in time: the samples in bit-reversed order,
// then log2(N) passes of butterflies, each along contiguous rows of tabled
// twiddles. Every butterfly is the arithmetic of the complex FFT as first
// written, on the same operands (tests/host/analysis_model.*), so the doubles
// stay the same to the last bit; contraction is off in every build.
static void TransformInPlace(const SignalAnalyzer* analyzer, double* re, double* im) {
  for (int half = 1; half < kFftSize; half <<= 1) {
    const double* __restrict twr = analyzer->twiddleReal + half - 1;
    const double* __restrict twi = analyzer->twiddleImaginary + half - 1;
    for (int start = 0; start < kFftSize; start += 2 * half) {
      double* __restrict ar = re + start;
      double* __restrict ai = im + start;
      double* __restrict br = re + start + half;
      double* __restrict bi = im + start + half;
      for (int k = 0; k < half; k++) {
        const double xr = br[k] * twr[k] - bi[k] * twi[k];
        const double xi = br[k] * twi[k] + bi[k] * twr[k];
        br[k] = ar[k] - xr;
        bi[k] = ai[k] - xi;
        ar[k] += xr;
        ai[k] += xi;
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

  for (int i = 0; i < kFftSize; i++)
    analyzer->real[analyzer->bitReversed[i]] = gain * window[i] * analyzer->hann[i];
  memset(analyzer->imaginary, 0, sizeof analyzer->imaginary);
  TransformInPlace(analyzer, analyzer->real, analyzer->imaginary);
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
