// The built-in soundtrack that our hosts play when they are given no audio:
// a kick drum, a bass sweep and noise hits, so that both the waveform and the
// spectrum visibly react. Made in code, so the demo needs no sample files.
#pragma once
#include <vector>

enum { kSoundtrackSampleRate = 44100 };
constexpr double kSoundtrackSeconds = 16.0;

// The mono samples, -1..1, of `seconds` of the soundtrack at `sampleRate`.
std::vector<float> SynthesizeSoundtrack(double seconds, int sampleRate);
