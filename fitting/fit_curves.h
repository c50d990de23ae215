// The curves a fit draws, computed once for every front-end: the fitted
// straight line of 1/C² over its window, and the fitted junction's own C(V).
#pragma once

#include <array>
#include <span>
#include <vector>

#include "fitting/mott_schottky.h"

namespace cv {

using CurvePoint = std::array<double, 2>;  // V, and 1/C² or C

// The fitted line 1/C² = a + b V at the window's two ends. Safe to call concurrently.
std::array<CurvePoint, 2> FitLineEnds(const FitResult& fit);

// The fitted junction's C(V) = 1/sqrt(b (V − V0)) at `steps` + 1 even
// voltages across the measured span of `voltage`, where its depletion layer
// exists (b (V − V0) > 0) and C stays within 1.5× the largest finite measured
// C (so that it stays in view beside the measurement). Safe to call concurrently.
std::vector<CurvePoint> FittedJunction(const FitResult& fit, std::span<const double> voltage,
                                       std::span<const double> capacitance, int steps = 400);

}  // namespace cv
