// The plug-in's own Sine and Cosine: close to the true values over the
// ranges the effect uses, and defined outside them.
#include "plugin/sine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <climits>

#include "plugin/truncate.h"
#include "tests/render/support.h"

using render_test::TestRandom;

namespace {

// Distance in units of the last place of the reference value; the reference
// (the C library's) is itself within about one unit.
double UlpDistance(double value, double reference) {
  double ulp = std::nextafter(std::fabs(reference), INFINITY) - std::fabs(reference);
  return std::fabs(value - reference) / ulp;
}

}  // namespace

TEST(Sine, AgreesWithTheLibraryWithinTwoUnitsInTheLastPlace) {
  struct Range {
    double limit;
  };
#if defined(_WIN32)
  // The mingw runtime's sin is the x87 fsin, itself off by far more than an
  // ulp once its 66-bit pi is multiplied by thousands: only small arguments
  // make a fair reference there.
  const Range ranges[] = {{0.8}, {7.0}};
#else
  const Range ranges[] = {{0.8}, {7.0}, {40000.0}, {4.2e6}, {3.3e7}};
#endif
  TestRandom random(5);
  for (const Range& range : ranges)
    for (int n = 0; n < 200000; n++) {
      double x = (random.Uniform() * 2 - 1) * range.limit;
      // Near a zero of the function the relative distance means little.
      double s = std::sin(x), c = std::cos(x);
      if (std::fabs(s) > 1e-3) ASSERT_LE(UlpDistance(Sine(x), s), 2.0) << "sin " << x;
      if (std::fabs(c) > 1e-3) ASSERT_LE(UlpDistance(Cosine(x), c), 2.0) << "cos " << x;
      ASSERT_LE(std::fabs(Sine(x) - s), 1e-15) << "sin " << x;
      ASSERT_LE(std::fabs(Cosine(x) - c), 1e-15) << "cos " << x;
    }
}

TEST(Sine, ExactWhereTheValueIsExact) {
  EXPECT_EQ(Sine(0.0), 0.0);
  EXPECT_EQ(Cosine(0.0), 1.0);
  EXPECT_EQ(Sine(1e-300), 1e-300);
  EXPECT_EQ(Sine(-0.5), -Sine(0.5));
  EXPECT_EQ(Cosine(-0.5), Cosine(0.5));
}

TEST(Sine, OutsideTheDomainGivesNaNAndTruncateGivesIntMin) {
  const double outside[] = {0x1p25, -0x1p25, 1e300, HUGE_VAL, -HUGE_VAL, std::nan("")};
  for (double x : outside) {
    EXPECT_TRUE(std::isnan(Sine(x))) << x;
    EXPECT_TRUE(std::isnan(Cosine(x))) << x;
  }
  EXPECT_FALSE(std::isnan(Sine(0x1p25 - 1)));
  volatile double notANumber = std::nan(""), tooLarge = 3e9, tooSmall = -3e9;
  EXPECT_EQ(Truncate(notANumber), INT32_MIN);
  EXPECT_EQ(Truncate(tooLarge), INT32_MIN);
  EXPECT_EQ(Truncate(tooSmall), INT32_MIN);
  EXPECT_EQ(Truncate(-2147483648.9), INT32_MIN);
  EXPECT_EQ(Truncate(-2.9), -2);
  EXPECT_EQ(Truncate(2.9), 2);
  EXPECT_EQ(Truncate(2147483647.9), INT32_MAX);
}
