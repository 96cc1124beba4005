// The built-in soundtrack that the preview renders when it is given no file:
// a kick drum, a bass sweep and noise hits, so that both the waveform and the
// spectrum visibly react. Made in code, so the demo needs no sample files.
#pragma once
#include "preview/audio.h"

enum { kSoundtrackSampleRate = 44100 };
constexpr double kSoundtrackSeconds = 16.0;

AudioClip SynthesizeSoundtrack(double seconds, int sampleRate);
