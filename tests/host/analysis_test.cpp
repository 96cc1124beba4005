// The signals taken from the audio: levels, bins and saturation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/analysis.h"
#include "host/analysis_tables.h"
#include "tests/host/analysis_model.h"

namespace {

const double kPi = 3.14159265358979323846;

struct Analyzer {
  SignalAnalyzer analyzer;
  Analyzer() { EXPECT_TRUE(CreateAnalyzer(&analyzer)); }
  ~Analyzer() { DestroyAnalyzer(&analyzer); }
  FrameSignals At(const std::vector<float>& audio, int64_t centre, double gain = 1.0) {
    FrameSignals signals = {};
    AnalyzeFrame(&analyzer, audio.data(), audio.size(), centre, gain, &signals);
    return signals;
  }
};

std::vector<float> Sine(double frequency, int sampleRate, double amplitude, size_t count) {
  std::vector<float> audio(count);
  for (size_t n = 0; n < count; n++)
    audio[n] = static_cast<float>(amplitude * sin(2 * kPi * frequency * static_cast<double>(n) / sampleRate));
  return audio;
}

int PeakBin(const FrameSignals& signals) {
  return static_cast<int>(std::max_element(signals.spectre, signals.spectre + kSpectreBins) - signals.spectre);
}

TEST(Analysis, SilenceGivesAFlatWaveAndAnEmptySpectrum) {
  Analyzer a;
  std::vector<float> silence(8192, 0.0f);
  for (int64_t centre : {int64_t(4096), int64_t(0), int64_t(-50000), int64_t(1) << 40}) {
    FrameSignals signals = a.At(silence, centre);
    for (int i = 0; i < kWaveformLength; i++) ASSERT_EQ(signals.sample[i], 128) << centre << " " << i;
    for (int k = 0; k < kSpectreBins; k++) ASSERT_EQ(signals.spectre[k], 0) << centre << " " << k;
  }
  // Past either end of a loud clip is silence as well.
  std::vector<float> loud = Sine(1000, 44100, 1.0, 4096);
  FrameSignals after = a.At(loud, 4096 + kFftSize);
  EXPECT_EQ(*std::max_element(after.spectre, after.spectre + kSpectreBins), 0);
}

TEST(Analysis, TheWaveformIsTheAudioAroundTheFrameTime) {
  Analyzer a;
  std::vector<float> audio(4096, 0.0f);
  audio[1000] = 1.0f;
  audio[1100] = -1.0f;
  FrameSignals signals = a.At(audio, 1000);
  EXPECT_EQ(signals.sample[kWaveformLength / 2], 255);
  EXPECT_EQ(signals.sample[kWaveformLength / 2 + 100], 0);
  EXPECT_EQ(std::count(signals.sample, signals.sample + kWaveformLength, 128), kWaveformLength - 2);
}

TEST(Analysis, WaveformBytesSpanTheFullRangeAndSaturate) {
  struct {
    double sample;
    int byte;
  } cases[] = {{0.0, 128}, {1.0, 255}, {-1.0, 0},      {0.5, 192},  {-0.5, 64},
               {1.0 / 128, 129}, {-1e-9, 127}, {7.0, 255}, {-7.0, 0}, {NAN, 128}};
  for (const auto& c : cases) EXPECT_EQ(WaveformByte(c.sample), c.byte) << c.sample;
}

struct SineCase {
  int sampleRate;
  double frequency;
  int bin;
  int lowestPeak;  // a sine between two bins loses up to 1.42 dB to the window
};

class SinePeak : public testing::TestWithParam<SineCase> {};

TEST_P(SinePeak, LandsInTheBinOfItsFrequency) {
  const SineCase& c = GetParam();
  Analyzer a;
  FrameSignals signals = a.At(Sine(c.frequency, c.sampleRate, 1.0, 8192), 4096);
  EXPECT_EQ(PeakBin(signals), c.bin);
  EXPECT_GE(signals.spectre[c.bin], c.lowestPeak);
  EXPECT_NEAR(SpectreBinHz(c.bin, c.sampleRate), c.frequency, SpectreBinHz(1, c.sampleRate) / 2);
}

INSTANTIATE_TEST_SUITE_P(Analysis, SinePeak,
                         testing::Values(SineCase{44100, 10 * 44100.0 / kFftSize, 10, 255},
                                         SineCase{48000, 64 * 48000.0 / kFftSize, 64, 255},
                                         SineCase{44100, 1000.0, 23, 248},
                                         SineCase{8000, 3000.0, 384, 248},
                                         SineCase{22050, 440.0, 20, 248}));

TEST(Analysis, SpectrumSpreadsSixtyDecibelsOver255Steps) {
  Analyzer a;
  const double binHz = 12 * 44100.0 / kFftSize;
  // -20 dB is 20 / (60 / 255) = 85 steps below full scale.
  FrameSignals quiet = a.At(Sine(binHz, 44100, 0.1, 8192), 4096);
  EXPECT_NEAR(quiet.spectre[12], 255 - 85, 1);
  // A gain of 10 brings it back to full scale.
  FrameSignals raised = a.At(Sine(binHz, 44100, 0.1, 8192), 4096, 10.0);
  EXPECT_NEAR(raised.spectre[12], 255, 1);
}

TEST(Analysis, GainSaturatesInsteadOfWrappingAround) {
  Analyzer a;
  std::vector<float> audio = Sine(5 * 44100.0 / kFftSize, 44100, 1.0, 8192);
  FrameSignals plain = a.At(audio, 4096);
  FrameSignals loud = a.At(audio, 4096, 100.0);
  for (int i = 0; i < kWaveformLength; i++) {
    double boosted = 100.0 * audio[4096 - kWaveformLength / 2 + i];
    if (boosted >= 1.0) EXPECT_EQ(loud.sample[i], 255) << i;
    if (boosted <= -1.0) EXPECT_EQ(loud.sample[i], 0) << i;
  }
  EXPECT_EQ(loud.spectre[5], 255);
  // Louder never reads lower: an overflow would wrap a bin round to small values.
  for (int k = 0; k < kSpectreBins; k++) EXPECT_GE(loud.spectre[k], plain.spectre[k]) << k;
}

// The tabled thresholds say what the decibel rule says: a magnitude m against
// a full-scale sine's f is step floor((20 log10(m / f) + 60) / (60 / 255) + 0.5),
// held to 0..255. Checked over the whole range, away from the exact borders
// where the last bit of log10 decides.
TEST(Analysis, SpectreBytesFollowTheDecibelRule) {
  Analyzer a;
  const double fullScale = sqrt(a.analyzer.fullScalePower);
  int seen[256] = {};
  for (double db = -70; db <= 10; db += 0.001) {
    double steps = (db + kSpectreRangeDb) / kSpectreDbPerStep + 0.5;
    if (fabs(steps - round(steps)) < 1e-6) continue;
    int want = static_cast<int>(std::min(255.0, std::max(0.0, floor(steps))));
    double magnitude = fullScale * pow(10.0, db / 20);
    int got = SpectreByte(&a.analyzer, magnitude * magnitude);
    ASSERT_EQ(got, want) << db << " dB";
    seen[got]++;
  }
  for (int step = 0; step < 256; step++) EXPECT_GT(seen[step], 0) << step;
  EXPECT_EQ(SpectreByte(&a.analyzer, 0.0), 0);
  EXPECT_EQ(SpectreByte(&a.analyzer, NAN), 0);
  EXPECT_EQ(SpectreByte(&a.analyzer, INFINITY), 255);
}

// Every step's threshold, met exactly and missed by one bit of the power,
// then through the whole analysis: a bin-centred cosine whose bin lands just
// under and just over the threshold (2e-5 of power either side, far beyond
// the float samples' rounding, far inside a step of 5.6%).
TEST(Analysis, EveryStepBeginsAtItsThreshold) {
  Analyzer a;
  const SignalAnalyzer& an = a.analyzer;
  for (int step = 1; step < 256; step++) {
    const double threshold = an.stepPower[step];
    ASSERT_EQ(SpectreByte(&an, threshold), step);
    ASSERT_EQ(SpectreByte(&an, nextafter(threshold, 0.0)), step - 1) << step;
    ASSERT_EQ(SpectreByte(&an, nextafter(threshold, INFINITY)), step) << step;
  }
  EXPECT_EQ(SpectreByte(&an, nextafter(0.0, 1.0)), 0);
  EXPECT_EQ(SpectreByte(&an, DBL_MAX), 255);
  EXPECT_EQ(SpectreByte(&an, -1.0), 0);
  EXPECT_EQ(SpectreByte(&an, -0.0), 0);
  EXPECT_EQ(SpectreByte(&an, -INFINITY), 0);
  EXPECT_EQ(SpectreByte(&an, -NAN), 0);

  float cosine[kFftSize];
  FrameSignals signals = {};
  for (int step = 1; step < 256; step++) {
    const int bin = 2 + (step * 37) % 500;
    for (int i = 0; i < kFftSize; i++) cosine[i] = static_cast<float>(kCosineTable[(bin * i) % kFftSize]);
    const double amplitude = sqrt(an.stepPower[step] / an.fullScalePower);
    struct {
      double powerFactor;
      int byte;
    } sides[] = {{1 - 2e-5, step - 1}, {1 + 2e-5, step}};
    for (const auto& side : sides) {
      AnalyzeWindow(&a.analyzer, cosine, amplitude * sqrt(side.powerFactor), &signals);
      ASSERT_EQ(signals.spectre[bin], side.byte) << "step " << step << ", bin " << bin << ", power x" << side.powerFactor;
    }
  }
}

// Equal to the last bit, the sign of a zero included; any NaN is any NaN:
// which operand's NaN an operation passes on is the compiler's choice of
// operand order (the aarch64 build's differs), and a NaN's byte is 0 anyway.
bool SameBits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof a) == 0; }

// The FFT's doubles for bins 0..kSpectreBins-1 and every spectrum byte are
// the first form's, whatever the window: music-like noise and tones, silence
// and half silence, the loudest floats, a damaged sample.
TEST(Analysis, TheSpectrumIsTheFirstFormsToTheLastBit) {
  Analyzer a;
  double re[kFftSize], im[kFftSize];
  FrameSignals product = {}, first = {};
  uint32_t seed = 99;
  auto random = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
  };
  std::vector<std::vector<float>> windows;
  for (int w = 0; w < 40; w++) {
    std::vector<float> window(kFftSize);
    const double level = pow(10.0, -(w % 8));
    for (int i = 0; i < kFftSize; i++)
      window[i] = static_cast<float>(level * (random() + 0.7 * sin(2 * kPi * i * (1.5 + 11.3 * w) / kFftSize)));
    if (w % 5 == 1) std::fill(window.begin(), window.begin() + kFftSize / 2, 0.0f);
    if (w % 5 == 2) std::fill(window.begin() + 300, window.end(), 0.0f);
    windows.push_back(window);
  }
  windows.push_back(std::vector<float>(kFftSize, 0.0f));
  windows.push_back(std::vector<float>(kFftSize, FLT_MAX));
  windows.push_back(windows[3]);
  windows.back()[700] = NAN;
  for (size_t w = 0; w < windows.size(); w++) {
    for (double gain : {1.0, 0.37, 41.0}) {
      AnalyzeWindow(&a.analyzer, windows[w].data(), gain, &product);
      model::AnalyzeWindow(&a.analyzer, windows[w].data(), gain, re, im, &first);
      for (int k = 0; k < kSpectreBins; k++) {
        ASSERT_TRUE(SameBits(a.analyzer.real[k], re[k])) << "window " << w << " gain " << gain << " bin " << k;
        ASSERT_TRUE(SameBits(a.analyzer.imaginary[k], im[k])) << "window " << w << " gain " << gain << " bin " << k;
      }
      ASSERT_EQ(memcmp(product.spectre, first.spectre, sizeof product.spectre), 0) << "window " << w;
      ASSERT_EQ(memcmp(product.sample, first.sample, sizeof product.sample), 0) << "window " << w;
    }
  }
}

// A host that gets its audio in pieces (a decoder's blocks, a pipeline's
// buffers) sees exactly what a host holding the whole track sees, whatever
// the piece sizes and frame rate, up to and past the end of the track.
TEST(SampleWindow, StreamedPiecesGiveTheSameSignalsAsTheWholeTrack) {
  Analyzer whole, streamed;
  std::vector<float> audio = Sine(700, 22050, 0.8, 30000);
  for (size_t n = 0; n < audio.size(); n += 97) audio[n] = -1.0f;  // clicks that the waveform shows
  struct Case { size_t piece; int framesPerSecond; };
  for (Case c : {Case{1, 25}, Case{333, 60}, Case{4096, 1}, Case{30000, 120}}) {
    SampleWindow window;
    ResetSampleWindow(&window);
    size_t fed = 0;
    const int frames = static_cast<int>(audio.size() * c.framesPerSecond / 22050) + 3;
    for (int frame = 0; frame < frames; frame++) {
      const int64_t centre = static_cast<int64_t>(frame) * 22050 / c.framesPerSecond;
      // Feed pieces until the frame's window is complete or the track ends.
      while (window.count < WindowEnd(centre) && fed < audio.size()) {
        size_t piece = std::min(c.piece, audio.size() - fed);
        fed += AppendSamples(&window, audio.data() + fed, piece, WindowEnd(centre));
      }
      float samples[kFftSize];
      CopyWindow(&window, centre, samples);
      FrameSignals got = {};
      AnalyzeWindow(&streamed.analyzer, samples, 1.5, &got);
      FrameSignals want = whole.At(audio, centre, 1.5);
      ASSERT_EQ(0, memcmp(got.sample, want.sample, sizeof got.sample)) << c.piece << " frame " << frame;
      ASSERT_EQ(0, memcmp(got.spectre, want.spectre, sizeof got.spectre)) << c.piece << " frame " << frame;
    }
  }
}

TEST(SampleWindow, NeverTakesASamplePastTheLimit) {
  SampleWindow window;
  ResetSampleWindow(&window);
  std::vector<float> piece(5000, 0.25f);
  EXPECT_EQ(AppendSamples(&window, piece.data(), piece.size(), 1200), 1200u);
  EXPECT_EQ(AppendSamples(&window, piece.data(), piece.size(), 1200), 0u);
  EXPECT_EQ(AppendSamples(&window, piece.data(), piece.size(), 100), 0u);
  EXPECT_EQ(window.count, 1200);
}

}  // namespace
