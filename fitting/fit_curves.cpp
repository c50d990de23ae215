#include "fitting/fit_curves.h"

#include <algorithm>
#include <cmath>

namespace cv {

std::array<CurvePoint, 2> FitLineEnds(const FitResult& fit) {
  return {{{fit.from, fit.intercept + fit.slope * fit.from},
           {fit.to, fit.intercept + fit.slope * fit.to}}};
}

std::vector<CurvePoint> FittedJunction(const FitResult& fit, std::span<const double> voltage,
                                       std::span<const double> capacitance, int steps) {
  std::vector<CurvePoint> model;
  if (voltage.empty() || steps < 1) return model;
  double c_max = 0;
  for (double c : capacitance)
    if (std::isfinite(c)) c_max = std::max(c_max, c);
  const auto [lo, hi] = std::minmax_element(voltage.begin(), voltage.end());
  for (int k = 0; k <= steps; ++k) {
    const double v = *lo + (*hi - *lo) * k / steps;
    // 1/C² = b (V − V0): the line through the fit, either sign of b.
    const double inverse_square = fit.slope * (v - fit.built_in);
    if (inverse_square > 0 && 1 / std::sqrt(inverse_square) <= 1.5 * c_max)
      model.push_back({v, 1 / std::sqrt(inverse_square)});
  }
  return model;
}

}  // namespace cv
