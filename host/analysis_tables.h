// The analysis's constants as exact doubles (host/analysis_tables.cpp, made
// by tools/make-analysis-tables.py). A maths library's cos, log10 or pow may
// differ in the last bit from one build to the next, and a last bit is enough
// to move a spectrum byte across a step; tables in the source are the same
// everywhere.
#pragma once

// cos(2 pi i / 1024): the Hann window and the FFT's twiddle factors.
extern const double kCosineTable[1024];

// Step s (1..255) of a spectrum byte starts where |X|^2 / fullScale^2 reaches
// kStepPowerRatio[s]; entry 0 is unused.
extern const double kStepPowerRatio[256];
