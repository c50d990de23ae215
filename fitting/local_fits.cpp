#include "fitting/local_fits.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cv {

LineFit FitWeightedLine(const std::vector<double>& x, const std::vector<double>& y,
                        const std::vector<size_t>& index, const std::vector<double>& w) {
  double sw = 0, mx = 0, my = 0;
  for (size_t k = 0; k < index.size(); ++k) {
    const double wk = w.empty() ? 1 : w[k];
    sw += wk;
    mx += wk * x[index[k]];
    my += wk * y[index[k]];
  }
  mx /= sw;
  my /= sw;
  double sxx = 0, sxy = 0;
  for (size_t k = 0; k < index.size(); ++k) {
    const double wk = w.empty() ? 1 : w[k], dx = x[index[k]] - mx;
    sxx += wk * dx * dx;
    sxy += wk * dx * (y[index[k]] - my);
  }
  LineFit line;
  line.slope = sxy / sxx;
  line.intercept = my - line.slope * mx;
  double ssr = 0;
  for (size_t k = 0; k < index.size(); ++k) {
    const double wk = w.empty() ? 1 : w[k];
    const double r = y[index[k]] - line.intercept - line.slope * x[index[k]];
    ssr += wk * r * r;
  }
  const double dof = std::max(1.0, static_cast<double>(index.size()) - 2);
  const double s2 = ssr / dof;
  line.sigma = std::sqrt(s2 * index.size() / sw);
  line.var_slope = s2 / sxx;
  line.var_intercept = s2 * (1 / sw + mx * mx / sxx);
  line.covariance = -mx * s2 / sxx;
  return line;
}

// The quadratic through the points [i - k, i + k] (clipped to the curve) by
// least squares, about x[i]: value, slope, curvature.
std::array<double, 3> LocalQuadratic(const std::vector<double>& x, const std::vector<double>& y,
                                     size_t i, size_t k) {
  const size_t lo = i >= k ? i - k : 0, hi = std::min(x.size() - 1, i + k);
  double s[5] = {0, 0, 0, 0, 0}, t[3] = {0, 0, 0};
  double scale = 0;
  for (size_t j = lo; j <= hi; ++j) scale = std::max(scale, std::fabs(x[j] - x[i]));
  if (!(scale > 0)) return {y[i], 0, 0};
  for (size_t j = lo; j <= hi; ++j) {
    const double d = (x[j] - x[i]) / scale;
    double p = 1;
    for (int m = 0; m < 5; ++m, p *= d) {
      s[m] += p;
      if (m < 3) t[m] += p * y[j];
    }
  }
  // The 3×3 normal equations by Cramer's rule; a line where they are singular.
  const double a[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
  auto det = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const double d = det(a);
  if (hi - lo < 2 || std::fabs(d) < 1e-12 * s[0] * s[2] * s[4]) {
    const double slope = (s[0] * t[1] - s[1] * t[0]) / (s[0] * s[2] - s[1] * s[1]);
    return {(t[0] - slope * s[1]) / s[0], slope / scale, 0};
  }
  double r[3];
  for (int col = 0; col < 3; ++col) {
    double m[3][3];
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 3; ++c) m[row][c] = c == col ? t[row] : a[row][c];
    r[col] = det(m) / d;
  }
  return {r[0], r[1] / scale, r[2] / (scale * scale)};
}

// The slope at x[i] of the cubic through the points [i - k, i + k] (clipped)
// by least squares: a quadratic's slope is off by f'''·H²/10 over ±H, which
// is several per cent where C bends near flat band.
double LocalCubicSlope(const std::vector<double>& x, const std::vector<double>& y, size_t i,
                       size_t k) {
  const size_t lo = i >= k ? i - k : 0, hi = std::min(x.size() - 1, i + k);
  if (hi - lo < 4) return LocalQuadratic(x, y, i, k)[1];
  double scale = 0;
  for (size_t j = lo; j <= hi; ++j) scale = std::max(scale, std::fabs(x[j] - x[i]));
  double a[4][5] = {};
  for (size_t j = lo; j <= hi; ++j) {
    const double d = (x[j] - x[i]) / scale;
    const double p[4] = {1, d, d * d, d * d * d};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) a[r][c] += p[r] * p[c];
      a[r][4] += p[r] * y[j];
    }
  }
  // Gauss-Jordan elimination with partial pivoting.
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    for (int m = 0; m < 5; ++m) std::swap(a[c][m], a[pivot][m]);
    if (a[c][c] == 0) return LocalQuadratic(x, y, i, k)[1];
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double factor = a[r][c] / a[c][c];
      for (int m = c; m < 5; ++m) a[r][m] -= factor * a[c][m];
    }
  }
  return a[1][4] / a[1][1] / scale;
}

// y at x by straight lines between the points (x ascending), within range.
double Interpolate(const std::vector<double>& x, const std::vector<double>& y, double at) {
  const size_t j = static_cast<size_t>(std::lower_bound(x.begin(), x.end(), at) - x.begin());
  if (j == 0) return y.front();
  if (j >= x.size()) return y.back();
  const double t = (at - x[j - 1]) / (x[j] - x[j - 1]);
  return std::isfinite(t) ? y[j - 1] + t * (y[j] - y[j - 1]) : y[j];
}

}  // namespace cv
