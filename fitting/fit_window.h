// Choosing the Mott-Schottky fit window on a curve's points, and how much the
// fitted N and V0 depend on that choice.
//
// The automatic rule looks for the widest run of consecutive points over
// which 1/C² is straight in two senses at once:
//  - the local doping N_CV (from the slope of a line through each point and
//    its four neighbours) stays within a band: its largest value is at most
//    10 % above its smallest, after each is allowed two of its own standard
//    errors (from the curve's noise, measured on second differences);
//  - a cubic through the run, weighted 1/y² (an instrument's error is a
//    fraction of C), has neither a significant quadratic nor a significant
//    cubic term (orthogonal terms, |t| < 2.5 against the run's own scatter).
// The band sees any shape of curvature in smooth data, whose scatter is too
// small for a polynomial test to be fair (an S-shaped curve passes both
// polynomial terms while its N_CV varies twofold), and the polynomial test
// sees a low-order bend in noisy data, where each local N_CV is too noisy for
// the band. A curve of pure noise about a line passes both over its whole
// length; the model's own curve too.
//
// The window-dependence: N and V0 are fitted over every run the rule accepts
// (not only the widest), and the spread is the largest distance from the
// chosen window's values beyond three standard errors of the difference (in
// the noise measured on the curve). Straight noisy data thus gets about no
// spread, and a curve without a flat doping gets the variation its windows
// show.
#pragma once

#include <cstddef>
#include <span>

namespace cv {

// How the window is chosen when it is not given.
struct WindowRule {
  enum class Kind { Auto, Minimum };
  Kind kind = Kind::Auto;
  // Minimum: the `points` points (odd) around the least 3-point median of
  // N_CV among the points at V >= `bound` (near zero bias, where a solar
  // cell's junction is probed).
  double bound = -0.5;
  int points = 5;
};

// A window over points sorted by V, and how much its fit depends on it.
struct ChosenWindow {
  size_t first = 0, last = 0;  // inclusive
  double doping_spread = 0;    // relative to the chosen window's N
  double built_in_spread = 0;  // V
};

// The automatic window over (v, y = 1/C²), sorted by V, at least 3 points.
// Over 1024 points the rule runs on 1024 bins of consecutive points, whose
// means keep the shape and average the noise. Throws EFitError where no run
// of 5 points is straight ("N varies 2.6× across the curve; no straight
// run"); with 5 points or fewer the window is every point. Safe to call concurrently.
ChosenWindow AutoWindow(std::span<const double> v, std::span<const double> y);

// The window around the least N_CV at V >= rule.bound, with its spread over
// the windows of the same size shifted by up to half of it. Throws EFitError
// where no point lies at V >= bound. Safe to call concurrently.
ChosenWindow MinimumWindow(std::span<const double> v, std::span<const double> y,
                           const WindowRule& rule);

}  // namespace cv
