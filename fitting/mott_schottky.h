// The Mott-Schottky fit: a straight line through 1/C² against V gives the
// doping density N (slope) and the built-in or flat-band potential V0
// (intercept).
//
// Sign conventions. The depletion approximation gives, for a one-sided
// junction with V the forward bias, 1/C² = 2 (Vbi - V - kT/q) / (q ε0 εr A² N):
// the line falls with V. Where the voltage axis is the other way round (a p+/n
// diode measured with reverse bias positive, or the potential of an n-type
// electrode, 1/C² ∝ E - Efb - kT/q) it rises. Either way N = 2 / (q ε0 εr A² |b|)
// is positive, V0 = -a/b is where the line meets the axis, and the corrected
// potential is V0 - sign(b) kT/q: V0 + kT/q for a falling line, V0 - kT/q for
// a rising one.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "fitting/constants.h"
#include "measured/huge_pages.h"

namespace cv {

struct FitOptions {
  double relative_permittivity = 0;
  double area = 0;  // m²; 1 for a capacitance per area in F/m²
  Constants constants = kModelConstants;
  // The fit window; both absent: chosen automatically (AutoWindow).
  std::optional<double> from = std::nullopt, to = std::nullopt;
  // Also report the potential corrected by kT/q.
  std::optional<double> temperature = std::nullopt;
};

struct FitResult {
  size_t points_used = 0;
  size_t points_dropped = 0;                 // C <= 0 or too small for 1/C²
  double from = 0, to = 0;                   // the window's ends, V
  double slope = 0, intercept = 0;           // of 1/C² = intercept + slope * V
  double doping = 0, doping_stderr = 0;      // N, m^-3
  double built_in = 0, built_in_stderr = 0;  // V0 = Vbi or the flat-band potential, V
  double r2 = 0;
  std::optional<double> built_in_corrected;  // V0 - sign(slope) kT/q
};

// Fits 1/C² = a + b V by ordinary least squares over the points with
// from <= V <= to and C > 0 (the others are counted in points_dropped).
// N = 2 / (q ε0 εr A² |b|), V0 = -a / b; standard errors from the fit's
// covariance with n - 2 degrees of freedom, carried to first order. Sums are
// centred and compensated. Throws EFitError: no point with C > 0, fewer than
// 3 points in the window, a flat line, or a non-positive area or permittivity.
FitResult FitMottSchottky(std::span<const double> voltage, std::span<const double> capacitance,
                          const FitOptions& options);

// The automatic fit window over points sorted by V: the widest run of
// consecutive points (5 at least, where there are 5) over which a quadratic
// term is not significant against the run's own residual scatter: its
// t-value |c / se(c)| stays below 2.5, in a fit weighted with 1/y² since an
// instrument's error is a fraction of C. The relative scatter is taken as at
// least 1e-12, so that a curve exact to rounding counts as straight.
// Noisy, quantised data thus keep their straight part, and bent ends (forward
// bias, deep levels, series resistance) fall away. Among equally wide runs the
// straightest wins. Runs start and end at up to 128 evenly spread points;
// over 1024 points the search runs on 1024 bins of consecutive points.
// Returns [first, last], inclusive.
std::pair<size_t, size_t> AutoWindow(std::span<const double> voltage,
                                     std::span<const double> inverse_square);

// The points as (V, 1/C²) in V order, keeping those with C > 0 and a finite
// 1/C²; `dropped` counts the others.
void InverseSquaresInOrder(std::span<const double> voltage, std::span<const double> capacitance,
                           Values& v, Values& y, Values* c = nullptr, size_t* dropped = nullptr);

}  // namespace cv
