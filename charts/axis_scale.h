// How a chart axis shows values anywhere in the double range: the values are
// drawn divided by a power of ten chosen for the data, so that the drawn range
// stays inside what the chart widget accepts, and the tick labels give the
// true values. Free of Qt.
#pragma once

#include <string>

namespace cv {

// An axis's view: the data is drawn as value / 10^exponent, and the axis
// spans [lower, upper] in those drawn units.
struct AxisView {
  int exponent = 0;
  double lower = 0;
  double upper = 1;
};

// `value` / 10^exponent, for any finite double and any exponent in [-700, 700]
// (no intermediate overflows). Monotonic in `value` for a fixed exponent.
double ScaleDown(double value, int exponent);

// The automatic view of a linear axis over data from `min` to `max` (finite,
// min <= max): every point inside, the larger magnitude drawn in [1, 10). An
// empty or nearly flat span is widened around its value so that the labels
// stay readable.
AxisView LinearAutoView(double min, double max);

// The automatic view of a logarithmic axis over positive data from `min` to
// `max`. Spans wider than 300 decades are cut off at the bottom.
AxisView LogAutoView(double min, double max);

// The smallest positive drawn value of a logarithmic view (its top is below
// 10); smaller drawn values are raised to it.
inline constexpr double kLogFloor = 1e-300;

// The label of the tick at drawn position `tick` on an axis whose ticks are
// `step` drawn units apart: the true value tick * 10^exponent with as many
// digits as tell neighbouring ticks apart, in "g" style ("2.5e-13", "0.25",
// "-5", "1e+300"). Exact in decimal: never overflows, whatever the exponent.
std::string TrueValueLabel(double tick, double step, int exponent);

}  // namespace cv
