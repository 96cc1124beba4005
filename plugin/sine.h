// Sine and cosine of the plug-in, the same bits on every platform.
//
// The C libraries disagree: glibc's sin rounds (almost always) correctly,
// while the mingw-w64 runtime that is linked into vortafen.dll computes sin
// and cos with the x87 fsin/fcos instructions, whose argument reduction uses
// a 66-bit pi and whose 80-bit result is then rounded to double. Over a
// million random arguments 0.15 to 0.3% of results in 0..7 and a quarter to
// a half of those in 0..40000 radians differ in the last bits, and where a
// value lies that close to a whole number the bit decides a truncated colour
// or pixel position. So both builds, and the test model, use these.
//
// Method: Cody-Waite argument reduction by the nearest multiple k of pi/2,
// with pi/2 split into three parts (the first two short enough that k times
// them is exact), then minimax polynomials for sin and cos on [-pi/4, pi/4]
// (coefficients fitted for this file with a Remez exchange), all in double
// arithmetic without fused multiply-add. The result is within about one unit
// in the last place of the true value.
//
// Domain: |x| < 2^25 (about 3.4e7). The plug-in's angles stay below 2^23:
// a float phase stops growing near 2^21, zoomAngle at 2^22. Outside the
// domain, NaN included, the result is NaN, which Truncate turns into
// INT32_MIN: defined, if meaningless.
#pragma once

double Sine(double x);
double Cosine(double x);
