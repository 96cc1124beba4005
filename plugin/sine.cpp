// Sine and Cosine: see sine.h for why the plug-in has its own.
#include "plugin/sine.h"

#include <limits>

#include "plugin/truncate.h"

namespace {

// pi/2 = kPiOver2Part1 + kPiOver2Part2 + kPiOver2Part3 to about 109 bits. The
// first two parts have at most 28 significant bits, so k times either is
// exact for |k| < 2^25.
const double kPiOver2Part1 = 0x1.921fb54p+0;
const double kPiOver2Part2 = 0x1.10b4612p-30;
const double kPiOver2Part3 = -0x1.676733ae8fe48p-60;
const double kTwoOverPi = 0x1.45f306dc9c883p-1;
const double kDomainLimit = 0x1p25;

// sin r = r + r^3 (S0 + S1 t + ... + S5 t^5), t = r^2, |r| <= pi/4;
// the fit's error on the bracket is below 2.1e-17.
const double kS0 = -0x1.5555555555555p-3;
const double kS1 = 0x1.1111111110bb3p-7;
const double kS2 = -0x1.a01a019e83e30p-13;
const double kS3 = 0x1.71de3796c9c3ap-19;
const double kS4 = -0x1.ae600b3db8167p-26;
const double kS5 = 0x1.5e0b2d1a3e465p-33;

// cos r = 1 - t/2 + t^2 (C0 + C1 t + ... + C5 t^5); error below 1.3e-18.
const double kC0 = 0x1.5555555555555p-5;
const double kC1 = -0x1.6c16c16c16967p-10;
const double kC2 = 0x1.a01a019f4ec90p-16;
const double kC3 = -0x1.27e4fa17f65eep-22;
const double kC4 = 0x1.1eeb690379f5dp-29;
const double kC5 = -0x1.907db46c2917ep-37;

double SinPolynomial(double r) {
  double t = r * r;
  double tail = kS0 + t * (kS1 + t * (kS2 + t * (kS3 + t * (kS4 + t * kS5))));
  return r + (r * t) * tail;
}

double CosPolynomial(double r) {
  double t = r * r;
  double tail = kC0 + t * (kC1 + t * (kC2 + t * (kC3 + t * (kC4 + t * kC5))));
  return (1.0 - 0.5 * t) + (t * t) * tail;
}

// x = k pi/2 + r with |r| <= pi/4 (a hair more at the rounding edges);
// returns k mod 4.
int Reduce(double x, double* r) {
  double nearest = x * kTwoOverPi;
  int32_t k = Truncate(nearest < 0 ? nearest - 0.5 : nearest + 0.5);
  double kd = k;
  *r = ((x - kd * kPiOver2Part1) - kd * kPiOver2Part2) - kd * kPiOver2Part3;
  return k & 3;
}

bool InDomain(double x) { return x > -kDomainLimit && x < kDomainLimit; }  // false for NaN

}  // namespace

double Sine(double x) {
  if (!InDomain(x)) return std::numeric_limits<double>::quiet_NaN();
  double r;
  switch (Reduce(x, &r)) {
    case 0: return SinPolynomial(r);
    case 1: return CosPolynomial(r);
    case 2: return -SinPolynomial(r);
    default: return -CosPolynomial(r);
  }
}

double Cosine(double x) {
  if (!InDomain(x)) return std::numeric_limits<double>::quiet_NaN();
  double r;
  switch (Reduce(x, &r)) {
    case 0: return CosPolynomial(r);
    case 1: return -SinPolynomial(r);
    case 2: return -CosPolynomial(r);
    default: return SinPolynomial(r);
  }
}
