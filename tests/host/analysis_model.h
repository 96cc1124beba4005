// The analysis as it was first written, kept as the model the product is
// measured and checked against: a complex radix-2 FFT over the whole window
// with a zero imaginary part, and a bisection over the 255 step thresholds.
// The product's FFT must give the model's doubles for bins 0..kSpectreBins-1
// and its bytes for every input.
#pragma once
#include "host/analysis.h"

namespace model {

// The full spectrum, bins 0..kFftSize-1, in re and im.
void Spectrum(const SignalAnalyzer* analyzer, const float* window, double gain, double* re, double* im);

uint8_t SpectreByte(const SignalAnalyzer* analyzer, double power);

// AnalyzeWindow's spectrum bytes; re and im keep the FFT's output.
void AnalyzeWindow(const SignalAnalyzer* analyzer, const float* window, double gain, double* re, double* im,
                   FrameSignals* signals);

}  // namespace model
