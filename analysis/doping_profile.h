// The doping profile N(V) and the depletion width W from the local slope of
// 1/C^2.
#pragma once

#include <vector>

#include "analysis/constants.h"

namespace cv {

struct ProfileRow {
  double voltage, capacitance, width, doping;  // V, F, m, m^-3
};

// For every interior point in V order: d(1/C^2)/dV by the three-point
// formula for unequal spacing, or with `smooth` = K (odd, >= 3) the slope of
// a local line over K points; N = -2 / (q eps0 eps_r A^2 slope) and
// W = eps0 eps_r A / C. Points whose slope cannot be formed (equal voltages,
// C = 0) are left out. Throws EFitError for a non-positive area or
// permittivity or an even or too small `smooth`.
std::vector<ProfileRow> DopingProfile(const std::vector<double>& voltage,
                                      const std::vector<double>& capacitance,
                                      double relative_permittivity, double area,
                                      const Constants& constants, int smooth = 0);

}  // namespace cv
