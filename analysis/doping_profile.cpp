/*
 * Sorts the samples by voltage through an index array, drops those whose 1/C^2 is not finite, then
 * slides a window over the rest and turns each local slope into doping and width. Dropping comes
 * before the window, so the samples on either side of a removed one become neighbours. With fewer
 * usable samples than one window holds, the result is empty.
 */
#include "analysis/doping_profile.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "runtime/exceptions.h"

namespace cv {

std::vector<ProfileRow> DopingProfile(const std::vector<double>& voltage,
                                      const std::vector<double>& capacitance,
                                      double relative_permittivity, double area,
                                      const Constants& constants, int smooth) {
  // Written as !(x > 0) so that a NaN is refused too.
  if (!(relative_permittivity > 0)) throw EFitError("the relative permittivity must be > 0");
  if (!(area > 0)) throw EFitError("the junction area must be > 0");
  if (smooth != 0 && (smooth < 3 || smooth % 2 == 0))
    throw EFitError("--smooth takes an odd number of points, 3 or more");
  std::vector<size_t> order(voltage.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Most files sweep one way: already in order, or in reverse.
  if (!std::is_sorted(voltage.begin(), voltage.end())) {
    if (std::is_sorted(voltage.rbegin(), voltage.rend()))
      std::reverse(order.begin(), order.end());
    else
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t a, size_t b) { return voltage[a] < voltage[b]; });
  }
  std::vector<double> v, c, y;
  for (size_t i : order) {
    const double inverse = 1 / (capacitance[i] * capacitance[i]);
    if (!std::isfinite(inverse)) continue;
    v.push_back(voltage[i]);
    c.push_back(capacitance[i]);
    y.push_back(inverse);
  }
  const double eps = constants.vacuum_permittivity * relative_permittivity;
  const double factor = constants.elementary_charge * eps * area * area;
  // smooth = 5 gives 2 points on either side, so i runs from 2 to n - 3.
  const size_t half = smooth ? static_cast<size_t>(smooth / 2) : 1;
  std::vector<ProfileRow> rows;
  for (size_t i = half; i + half < v.size(); ++i) {
    double slope;
    if (smooth == 0) {
      // Exact for a parabola: V = 0, 1, 3 with y = 0, 1, 9 gives h1 = 1, h2 = 2 and a slope of 0 +
      // 0.5 + 1.5 = 2.
      const double h1 = v[i] - v[i - 1], h2 = v[i + 1] - v[i];
      slope = -h2 / (h1 * (h1 + h2)) * y[i - 1] + (h2 - h1) / (h1 * h2) * y[i] +
              h1 / (h2 * (h1 + h2)) * y[i + 1];
    } else {
      double mx = 0, my = 0;
      for (size_t k = i - half; k <= i + half; ++k) {
        mx += v[k];
        my += y[k];
      }
      mx /= smooth;
      my /= smooth;
      double sxx = 0, sxy = 0;
      for (size_t k = i - half; k <= i + half; ++k) {
        sxx += (v[k] - mx) * (v[k] - mx);
        sxy += (v[k] - mx) * (y[k] - my);
      }
      slope = sxy / sxx;
    }
    const double doping = -2 / (factor * slope);
    // Divisions by zero from equal voltages surface here as infinity or NaN. A rising 1/C^2 gives
    // a negative doping, which is kept.
    if (!std::isfinite(slope) || slope == 0 || !std::isfinite(doping)) continue;
    rows.push_back({v[i], c[i], eps * area / c[i], doping});
  }
  return rows;
}

}  // namespace cv
