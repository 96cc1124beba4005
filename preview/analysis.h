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

#include <fftw3.h>

#include "preview/signals.h"

constexpr double kSpectreRangeDb = 60.0;
constexpr double kSpectreDbPerStep = kSpectreRangeDb / 255.0;

struct SignalAnalyzer {
  double* windowed;         // kFftSize samples, FFTW's input
  fftw_complex* bins;       // kSpectreBins complex bins, FFTW's output
  fftw_plan plan;
  double hann[kFftSize];
  double fullScale;         // the magnitude of a full-scale sine on a bin centre
};

bool CreateAnalyzer(SignalAnalyzer* analyzer);
void DestroyAnalyzer(SignalAnalyzer* analyzer);

// Fills signals->sample and signals->spectre (not the selector) from the
// audio around sample index `centre`.
void AnalyzeFrame(SignalAnalyzer* analyzer, const float* mono, size_t count, int64_t centre,
                  double gain, FrameSignals* signals);

// One waveform byte: floor(128 + 128 * s), held to 0..255; NaN gives 128.
uint8_t WaveformByte(double sample);

// The frequency in Hz of the centre of spectrum bin `bin`.
double SpectreBinHz(int bin, int sampleRate);
