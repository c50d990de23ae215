// The junction law of circuit simulators, C = C0 / (1 - V/Vj)^m, with V the
// forward bias: m = 1/2 for an abrupt junction, 1/3 for a linearly graded one.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace cv {

struct PowerLawResult {
  size_t points_used = 0;
  double from = 0, to = 0;       // the window, on the file's voltage axis
  double c0 = 0, c0_stderr = 0;  // F (or F/m²)
  double vj = 0, vj_stderr = 0;  // V, on the forward-bias axis
  double m = 0, m_stderr = 0;
  // The relative RMS residual of ln C under this law, and under the abrupt
  // law (m = 1/2, C0 and Vj fitted) for comparison.
  double rms = 0, rms_abrupt = 0;
  // "abrupt" or "graded": which of m = 1/2 and m = 1/3 lies nearer.
  const char* grading = "abrupt";
};

// Fits ln C = ln C0 - m ln(1 - s V / Vj) by least squares (relative residuals
// in C) over the points with from <= V <= to (default: all) and C > 0, where
// s = +1 when C rises with V (V is the forward bias) and -1 when it falls (V
// is the reverse bias). For each Vj the best C0 and m follow linearly; Vj is
// searched above the largest forward bias. Standard errors from the Jacobian
// at the optimum with n - 3 degrees of freedom. Throws EFitError with fewer
// than 4 points. Safe to call concurrently.
PowerLawResult FitPowerLaw(std::span<const double> voltage, std::span<const double> capacitance,
                           std::optional<double> from = std::nullopt,
                           std::optional<double> to = std::nullopt);

}  // namespace cv
