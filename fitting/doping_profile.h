// The doping profile N(W) and the depletion width W from the local slope of
// 1/C².
#pragma once

#include <span>
#include <vector>

#include "fitting/constants.h"

namespace cv {

struct ProfileRow {
  double voltage, capacitance, width, doping;  // V, F, m, m^-3
};

// For every interior point in V order (points with C <= 0 left out):
// d(1/C²)/dV by the three-point formula for unequal spacing, or with
// `smooth` = K (odd, >= 3) the slope of a local line over K points;
// N = 2 / (q ε0 εr A² |slope|), either sign of the slope, and W = ε0 εr A / C.
// Points whose slope cannot be formed (equal voltages) are left out. Throws
// EFitError for a non-positive area or permittivity, an even or too small
// `smooth`, or when no point can be profiled (saying why). Safe to call concurrently.
std::vector<ProfileRow> DopingProfile(std::span<const double> voltage,
                                      std::span<const double> capacitance,
                                      double relative_permittivity, double area,
                                      const Constants& constants, int smooth = 0);

}  // namespace cv
