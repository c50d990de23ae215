/*
 * Computes doping against depletion width from the local slope of 1/C². InverseSquaresInOrder
 * first supplies matching v, y = 1/C² and c arrays, then a window slides over them and yields at
 * most one row per centre point. Bad arguments and an empty result throw; a single unusable slope
 * only loses its row.
 */
#include "fitting/doping_profile.h"

#include <cmath>
#include <string>

#include "fitting/mott_schottky.h"
#include "runtime/exceptions.h"

namespace cv {

std::vector<ProfileRow> DopingProfile(std::span<const double> voltage,
                                      std::span<const double> capacitance,
                                      double relative_permittivity, double area,
                                      const Constants& constants, int smooth) {
  if (!(relative_permittivity > 0)) throw EFitError("the relative permittivity must be > 0");
  if (!(area > 0)) throw EFitError("the junction area must be > 0");
  if (smooth != 0 && (smooth < 3 || smooth % 2 == 0))
    throw EFitError("the smoothing takes an odd number of points, 3 or more");
  Values v, c, y;
  size_t dropped = 0;
  InverseSquaresInOrder(voltage, capacitance, v, y, &c, &dropped);
  if (v.empty())
    throw EFitError("no point has C > 0 (" + std::to_string(dropped) +
                    " with C <= 0 or too small for 1/C²)");
  const double eps = constants.vacuum_permittivity * relative_permittivity;
  const double factor = constants.elementary_charge * eps * area * area;
  const size_t need = smooth ? static_cast<size_t>(smooth) : 3;
  const size_t half = need / 2;
  if (v.size() < need)
    throw EFitError("a profile needs " + std::to_string(need) + " points with C > 0, not " +
                    std::to_string(v.size()));
  std::vector<ProfileRow> rows;
  // The window must fit on both sides: 10 points with smooth = 5 give half = 2 and centres 2 to 7,
  // six rows at most.
  for (size_t i = half; i + half < v.size(); ++i) {
    double slope;
    if (smooth == 0) {
      const double h1 = v[i] - v[i - 1], h2 = v[i + 1] - v[i];
      // Exact for a parabola at unequal steps: y = V² at 0, 0.1 and 0.3 has weights -6.67, 5 and
      // 1.67, giving 0.05 + 0.15 = 0.2, the slope at 0.1.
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
    const double doping = 2 / (factor * std::fabs(slope));
    // Coinciding voltages divide by zero above and reach here as a NaN or infinite slope; a flat
    // 1/C² would mean infinite doping.
    if (!std::isfinite(slope) || slope == 0 || !std::isfinite(doping)) continue;
    rows.push_back({v[i], c[i], eps * area / c[i], doping});
  }
  if (rows.empty())
    throw EFitError(
        "no local slope of 1/C² could be formed: the points share their voltages or "
        "1/C² does not change");
  return rows;
}

}  // namespace cv
