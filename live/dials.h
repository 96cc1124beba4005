// The two settings the keys turn while the music plays: the gain (Up, Down)
// and the picture's delay (Shift+Up, Shift+Down).
#pragma once

// The gain moves in steps of a quarter of an octave of amplitude (x1.19,
// 1.5 dB): four presses double or halve it, small enough to find a level by
// ear and eye, large enough to cross the range's 100000:1 in some 66 presses.
// It is counted in steps from where --gain started it, so that Up then Down
// comes back to exactly that value, and held within the range every host
// takes (host/settings.h).
struct GainDial {
  double start = 1;
  int steps = 0;
};

constexpr int kGainStepsPerDoubling = 4;

double DialedGain(const GainDial& dial);
// One step up (+1) or down (-1). False, changing nothing, when the gain is
// already at that end of the range.
bool TurnGain(GainDial* dial, int direction);

// --delay and Shift+Up/Down: how much later than its sound each frame is
// shown, for outputs that play late (Bluetooth: 100-300 ms).
constexpr int kMaxDelayMs = 2000;
constexpr int kDelayStepMs = 10;

// The delay after one step up (+1) or down (-1), held within 0..kMaxDelayMs.
int SteppedDelay(int delayMs, int direction);
