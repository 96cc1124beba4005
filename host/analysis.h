// The two signals of a frame, taken from the audio at the frame's time:
//   sampleSignal   256 samples of the mono mix starting 128 before the frame
//                  time, as unsigned bytes: 128 is silence, -1.0 gives 0 and
//                  +1.0 (and anything louder) gives 255;
//   spectreSignal  the magnitudes of a kFftSize-point FFT over a Hann window
//                  centred on the frame time; bin k is k * sampleRate /
//                  kFftSize Hz. A full-scale sine on a bin reads 0 dB and
//                  gives 255; every kSpectreDbPerStep dB less is one step
//                  down, so kSpectreRangeDb below full scale is 0.
// Samples before the start or after the end of the audio count as silence.
// `gain` multiplies the audio before both signals are taken.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/signals.h"

constexpr double kSpectreRangeDb = 60.0;
constexpr double kSpectreDbPerStep = kSpectreRangeDb / 255.0;

// Plain data, no allocation: a host may keep it in any record. The spectrum
// is our own radix-2 FFT in double arithmetic with tabled constants, so the
// same samples give the same bytes in every build (natively, in the Windows
// host program, in WebAssembly).
//
// The FFT is a complex one over the real samples with a zero imaginary part,
// although a real-input FFT would do half the work: the tabled cosines are
// the correctly rounded values, which are not exactly symmetric (cos(pi/2)
// is 6e-17, not 0), so the complex FFT's output is not exactly conjugate
// symmetric and a real-input FFT cannot give its doubles to the last bit
// (docs/benchmarks.md). The bytes of every frame must stay what they were.
constexpr int kSpectreBuckets = 21 * 32;  // 5 mantissa bits over 21 octaves of power

struct SignalAnalyzer {
  double real[kFftSize];              // the FFT's work, in place; bins 0..kSpectreBins-1 at the end
  double imaginary[kFftSize];
  double hann[kFftSize];
  double fullScalePower;              // |X|^2 of a full-scale sine on a bin centre
  double stepPower[256];              // |X|^2 where each spectrum step begins (entry 0: 0)
  // SpectreByte's guide: the top bits of a power (exponent and 5 mantissa
  // bits) name a bucket narrower than one step, so the step below a
  // bucket's start plus one comparison gives the byte.
  int64_t lowestBucketKey;            // the key of bucket 0, which lies wholly below step 1
  uint8_t bucketStep[kSpectreBuckets];  // the step at each bucket's start, at most 254
  uint16_t bitReversed[kFftSize];     // where sample i goes before the first pass
  // Each pass's twiddles in the order its butterflies take them: the pass
  // over sub-transforms of length 2h uses entries h-1 .. 2h-2, cos and -sin
  // of 2 pi k / 2h from the cosine table.
  double twiddleReal[kFftSize - 1];
  double twiddleImaginary[kFftSize - 1];
};

// Always succeeds; the result says so for hosts written against an analyzer
// that could fail.
bool CreateAnalyzer(SignalAnalyzer* analyzer);
void DestroyAnalyzer(SignalAnalyzer* analyzer);

// The spectrum byte of a bin of squared magnitude `power`: the largest step
// whose threshold it reaches, 0 for silence, a negative value or NaN.
uint8_t SpectreByte(const SignalAnalyzer* analyzer, double power);

// Fills signals->sample and signals->spectre (not the selector) from
// kFftSize samples of the mono mix; window[kFftSize / 2] is the sample at the
// frame time.
void AnalyzeWindow(SignalAnalyzer* analyzer, const float* window, double gain,
                   FrameSignals* signals);

// The same for audio held whole: the window centred on sample index `centre`,
// silence outside 0..count-1.
void AnalyzeFrame(SignalAnalyzer* analyzer, const float* mono, size_t count, int64_t centre,
                  double gain, FrameSignals* signals);

// The last kFftSize samples of a stream of mono audio, for hosts that get
// their audio a piece at a time and must not keep the whole track: the
// preview decoding a file, the GStreamer element, the web page. Frame
// centres only move forward, so a frame's window is always the newest
// samples once the stream has reached centre + kFftSize / 2.
struct SampleWindow {
  float ring[kFftSize];  // sample i of the stream at ring[i % kFftSize]
  int64_t count;         // samples appended since the reset
};

// An empty stream: everything before its first sample is silence.
void ResetSampleWindow(SampleWindow* window);

// The stream index that must have arrived before the frame at `centre` can be
// analysed: its window ends there.
inline int64_t WindowEnd(int64_t centre) { return centre + kFftSize / 2; }

// Appends up to `count` samples, but none at or past stream index `until`, so
// that no sample a pending frame needs is pushed out of the ring. Returns how
// many it took.
size_t AppendSamples(SampleWindow* window, const float* samples, size_t count, int64_t until);

// The kFftSize samples centred on `centre`, as AnalyzeWindow takes them:
// silence before the stream's start and past its last sample (the end of a
// track), the ring's samples between. A sample already pushed out of the
// ring (centre + kFftSize / 2 < count) also reads as silence; the caller
// avoids that by analysing every frame before appending past its WindowEnd.
void CopyWindow(const SampleWindow* window, int64_t centre, float* out);

// One waveform byte: floor(128 + 128 * s), held to 0..255; NaN gives 128.
uint8_t WaveformByte(double sample);

// The frequency in Hz of the centre of spectrum bin `bin`.
double SpectreBinHz(int bin, int sampleRate);
