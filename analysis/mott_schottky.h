// The Mott-Schottky fit: a straight line through 1/C^2 against V gives the
// doping density N (slope) and the built-in potential Vbi (intercept).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/constants.h"

namespace cv {

struct FitOptions {
  double relative_permittivity = 0;
  double area = 0;  // m^2
  Constants constants = kModelConstants;
  // The fit window; both absent: chosen automatically (AutoWindow).
  std::optional<double> from = std::nullopt, to = std::nullopt;
  // Also report Vbi - kT/q.
  std::optional<double> temperature = std::nullopt;
};

struct FitResult {
  size_t points_used = 0;
  double from = 0, to = 0;                   // the window's ends, V
  double slope = 0, intercept = 0;           // of 1/C^2 = intercept + slope * V
  double doping = 0, doping_stderr = 0;      // N, m^-3
  double built_in = 0, built_in_stderr = 0;  // Vbi, V
  double r2 = 0;
  std::optional<double> built_in_corrected;  // Vbi - kT/q
};

// Fits 1/C^2 = a + b V by ordinary least squares over the points with
// from <= V <= to. N = -2 / (q eps0 eps_r A^2 b), Vbi = -a / b; standard
// errors from the fit's covariance with n - 2 degrees of freedom, carried to
// first order. Sums are centred and compensated, so a million points near
// 1e16 lose no digits. Throws EFitError: fewer than 3 points, a slope >= 0
// (the voltage sign reversed?), or a non-positive area or permittivity.
FitResult FitMottSchottky(const std::vector<double>& voltage,
                          const std::vector<double>& capacitance, const FitOptions& options);

// The automatic fit window over points sorted by V: the widest run of
// consecutive points whose straight line has R^2 >= 0.999 (the one with the
// higher R^2 among equally wide ones), so that bent ends (forward bias, deep
// levels, series resistance) fall away. Runs start and end at every point in
// files of up to 201 points, at 201 evenly spread points in larger ones; a run
// has 3 points at least. Returns [first, last], inclusive.
std::pair<size_t, size_t> AutoWindow(const std::vector<double>& voltage,
                                     const std::vector<double>& inverse_square);

}  // namespace cv
