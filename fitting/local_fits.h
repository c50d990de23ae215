// Small least-squares fits for curves of points: a weighted straight line,
// the slope of a local polynomial about one point, linear interpolation.
// Pure functions, safe on several threads.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace cv {

struct LineFit {
  double slope = 0, intercept = 0, var_slope = 0, var_intercept = 0, covariance = 0, sigma = 0;
};

// Weighted least squares of y = intercept + slope x over the points `index`
// (w empty: each 1), with the parameters' variances from the residuals. Safe to call concurrently.
LineFit FitWeightedLine(const std::vector<double>& x, const std::vector<double>& y,
                        const std::vector<size_t>& index, const std::vector<double>& w = {});

// The quadratic through the points [i - k, i + k] (clipped to the curve) by
// least squares, about x[i]: value, slope, curvature. Safe to call concurrently.
std::array<double, 3> LocalQuadratic(const std::vector<double>& x, const std::vector<double>& y,
                                     size_t i, size_t k);

// The slope at x[i] of the cubic through the points [i - k, i + k] (clipped)
// by least squares: a quadratic's slope is off by f'''·H²/10 over ±H, which
// is several per cent where a curve bends fast. Safe to call concurrently.
double LocalCubicSlope(const std::vector<double>& x, const std::vector<double>& y, size_t i,
                       size_t k);

// y at `at` by straight lines between the points (x ascending); the end
// values outside. Safe to call concurrently.
double Interpolate(const std::vector<double>& x, const std::vector<double>& y, double at);

}  // namespace cv
