// The cosine and sine of each of PlotSignal's 318 angles, (i * 6.283) *
// 0.003125 for i = 1..318 at entry i - 1: the angles never change, so
// neither do these. Exactly the values of Cosine and Sine (a test checks).
#pragma once

enum { kPolarPoints = 318 };

extern const double kPolarCosine[kPolarPoints];
extern const double kPolarSine[kPolarPoints];
