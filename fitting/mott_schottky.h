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

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "fitting/constants.h"
#include "fitting/fit_window.h"
#include "measured/huge_pages.h"

namespace cv {

struct FitOptions {
  double relative_permittivity = 0;
  double area = 0;  // m²; 1 for a capacitance per area in F/m²
  Constants constants = kModelConstants;
  // The fit window; both absent: chosen by the rule.
  std::optional<double> from = std::nullopt, to = std::nullopt;
  WindowRule rule = {};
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
  // How the window came: "given", "auto" or "min"; for the last two, how far
  // N and V0 move over the windows that rule also accepts.
  const char* window = "given";
  std::optional<double> doping_window_spread, built_in_window_spread;
  // What to state as N's and V0's uncertainty: the larger of the standard
  // error and the window's spread.
  double DopingUncertainty() const {
    return std::max(doping_stderr, doping_window_spread.value_or(0));
  }
  double BuiltInUncertainty() const {
    return std::max(built_in_stderr, built_in_window_spread.value_or(0));
  }
};

// Fits 1/C² = a + b V by ordinary least squares over the points with
// from <= V <= to and C > 0 (the others are counted in points_dropped).
// N = 2 / (q ε0 εr A² |b|), V0 = -a / b; standard errors from the fit's
// covariance with n - 2 degrees of freedom, carried to first order. Sums are
// centred and compensated. Throws EFitError: no point with C > 0, fewer than
// 3 points in the window, a flat line, or a non-positive area or permittivity.
// Safe to call concurrently.
FitResult FitMottSchottky(std::span<const double> voltage, std::span<const double> capacitance,
                          const FitOptions& options);

// The points as (V, 1/C²) in V order, keeping those with C > 0 and a finite
// 1/C²; `dropped` counts the others. Safe to call concurrently on different arguments.
void InverseSquaresInOrder(std::span<const double> voltage, std::span<const double> capacitance,
                           Values& v, Values& y, Values* c = nullptr, size_t* dropped = nullptr);

}  // namespace cv
