/*
 * Tables of extreme data ranges and ticks check the automatic axis views and their labels. A view
 * is a pair of bounds in scaled units plus a decimal exponent, so data limits pass through
 * ScaleDown with that exponent before they are compared with the bounds. The label test goes the
 * other way, joining a scaled tick and its exponent back into the true value.
 */
#include "charts/axis_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cv {
namespace {

constexpr double kTiny = std::numeric_limits<double>::denorm_min();
constexpr double kHuge = std::numeric_limits<double>::max();

// What the chart widget accepts as an axis range.
bool ChartAccepts(double lower, double upper) {
  // The span has a lower limit too, so a set holding a single value needs a widened view.
  // Unscaled, -kHuge to kHuge would fail, since the difference overflows to infinity.
  return lower > -1e250 && upper < 1e250 && upper - lower > 1e-280 && upper - lower < 1e250;
}

TEST(LinearAutoView, EveryPointSetIsInViewWithinTheChartsLimits) {
  struct {
    const char* name;
    double min, max;
  } cases[] = {
      {"default C(V)", 2.1719914057534082e-13, 3.761999468367851e-13},
      {"1/C^2 of A = 1e-140", 7.07e292, 2.12e293},
      {"C of N = 1e300, A = 1e120", 2.2e254, 2.3e254},
      {"smallest subnormal alone", kTiny, kTiny},
      {"largest double alone", kHuge, kHuge},
      {"full range, mixed signs", -kHuge, kHuge},
      {"subnormal to largest", kTiny, kHuge},
      {"negative only", -3e-20, -1e-20},
      {"zero alone", 0, 0},
      {"negative zero to subnormal", -0.0, kTiny},
      {"one ulp apart", 1.0, std::nextafter(1.0, 2.0)},
      {"voltages", -5, 4.999999999999997},
  };
  for (const auto& c : cases) {
    const AxisView v = LinearAutoView(c.min, c.max);
    EXPECT_TRUE(ChartAccepts(v.lower, v.upper)) << c.name << ": " << v.lower << " " << v.upper;
    EXPECT_LE(v.lower, ScaleDown(c.min, v.exponent)) << c.name;
    EXPECT_GE(v.upper, ScaleDown(c.max, v.exponent)) << c.name;
    // The largest magnitude is drawn in [1, 10], so the labels carry the exponent.
    const double top =
        std::max(std::fabs(ScaleDown(c.min, v.exponent)), std::fabs(ScaleDown(c.max, v.exponent)));
    // A set of zeros has no magnitude to bring into [1, 10]; its top stays 0.
    if (c.max != 0 || c.min != 0) {
      EXPECT_TRUE(top >= 1 && top <= 10) << c.name << " " << top;
    }
  }
}

TEST(LogAutoView, PositiveSetsWithinTheChartsLimits) {
  struct {
    const char* name;
    double min, max;
  } cases[] = {
      {"spike", 1e-13, 2.5e-5},
      {"subnormal to largest", kTiny, kHuge},
      {"single", 7.07e292, 7.07e292},
  };
  for (const auto& c : cases) {
    const AxisView v = LogAutoView(c.min, c.max);
    EXPECT_GT(v.lower, 0) << c.name;
    EXPECT_TRUE(std::isfinite(v.upper / v.lower)) << c.name;
    EXPECT_GE(v.upper, ScaleDown(c.max, v.exponent)) << c.name;
    // The view may start above the smallest point, at kLogFloor: with an exponent near 308 the
    // smallest subnormal would scale to zero, which has no logarithm.
    EXPECT_LE(v.lower, std::max(ScaleDown(c.min, v.exponent), kLogFloor)) << c.name;
  }
}

// The step tells noise from digits: 1e-17 beside a step of 0.5 reads 0, while 1.0000000000015 with
// a step of 5e-13 keeps its last digits. Plain notation ends at a million: 1 with exponent 5 gives
// 100000, with exponent 6 it gives 1e+6.
TEST(TrueValueLabel, ReadsTheTrueValue) {
  struct {
    double tick, step;
    int exponent;
    const char* label;
  } cases[] = {
      {3.75, 0.25, -13, "3.75e-13"},
      {2.5, 0.5, 0, "2.5"},
      {-5, 1, 0, "-5"},
      {0, 1, 0, "0"},
      {1e-17, 0.5, 293, "0"},  // rounding noise at zero
      {2.0, 0.5, 293, "2e+293"},
      {7.5, 2.5, 293, "7.5e+293"},
      {1.5, 0.5, 307, "1.5e+307"},
      {1.8, 0.2, 308, "1.8e+308"},
      {1.9, 0.1, 308, "1.9e+308"},  // beyond the double range: still exact text
      {4.5, 0.5, -324, "4.5e-324"},
      {0.25, 0.05, 2, "25"},
      {0.25, 0.05, -3, "0.00025"},
      {123456.0, 1, 0, "123456"},
      {1234567.0, 1, 0, "1.234567e+6"},
      {1.0000000000015, 5e-13, 0, "1.0000000000015"},
      {1, 1, 5, "100000"},
      {1, 1, 6, "1e+6"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TrueValueLabel(c.tick, c.step, c.exponent), c.label)
        << c.tick << " step " << c.step << " e" << c.exponent;
}

}  // namespace
}  // namespace cv
