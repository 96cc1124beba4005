// 120 beats a minute, four bars of four beats per 8 seconds:
//   kick     every beat, a sine falling from 155 Hz to 45 Hz;
//   bass     a two-partial tone sweeping 40 -> 320 Hz and back every 8 s,
//            ducked under the kick so that it pumps;
//   hats     short noise on the off-beats;
//   snare    longer noise on beats 2 and 4, from the second bar on;
//   break    in seconds 6 to 8 of each 8 only the bass plays, so the picture
//            calms down before the drums come back.
#include "host/soundtrack.h"

#include <cmath>
#include <cstdint>

static const double kPi = 3.14159265358979323846;
static const double kBeat = 0.5;

// A fixed generator, so every run makes the same soundtrack.
static double NextNoise(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return static_cast<double>(*state >> 8) / 8388608.0 - 1.0;
}

std::vector<float> SynthesizeSoundtrack(double seconds, int sampleRate) {
  const size_t count = static_cast<size_t>(seconds * sampleRate);
  std::vector<float> mono(count);
  uint32_t noiseState = 12345;
  double kickPhase = 0, bassPhase = 0;
  double lowpassed = 0;
  for (size_t n = 0; n < count; n++) {
    const double t = static_cast<double>(n) / sampleRate;
    const double inCycle = fmod(t, 8.0);
    const bool breakdown = inCycle >= 6.0;
    const double sinceBeat = fmod(t, kBeat);
    const int beat = static_cast<int>(t / kBeat) % 4;
    const int bar = static_cast<int>(t / (4 * kBeat)) % 4;

    double kick = 0;
    if (!breakdown && sinceBeat < 0.4) {
      double pitch = 45.0 + 110.0 * exp(-sinceBeat * 30.0);
      kickPhase += 2 * kPi * pitch / sampleRate;
      kick = 0.9 * sin(kickPhase) * exp(-sinceBeat * 7.0);
    } else {
      kickPhase = 0;
    }

    // Exponential sweep up over 4 s, down over the next 4.
    double sweep = inCycle < 4.0 ? inCycle / 4.0 : (8.0 - inCycle) / 4.0;
    double bassPitch = 40.0 * pow(8.0, sweep);
    bassPhase += 2 * kPi * bassPitch / sampleRate;
    double duck = breakdown ? 1.0 : 1.0 - 0.7 * exp(-sinceBeat * 8.0);
    double bass = 0.32 * duck * (sin(bassPhase) + 0.4 * sin(2 * bassPhase));

    double noise = NextNoise(&noiseState);
    double sinceOffBeat = fmod(t + kBeat / 2, kBeat);
    double hats = 0, snare = 0;
    if (!breakdown) {
      hats = 0.22 * noise * exp(-sinceOffBeat * 45.0);
      if (bar > 0 && (beat == 1 || beat == 3)) {
        // A little low-passed noise body under the crack.
        lowpassed += 0.25 * (noise - lowpassed);
        snare = 0.5 * (0.6 * noise + 0.8 * lowpassed) * exp(-sinceBeat * 14.0);
      }
    }
    // Soft clipping keeps the sum inside full scale without hard edges.
    mono[n] = static_cast<float>(tanh(kick + bass + hats + snare) * 0.95);
  }
  return mono;
}
