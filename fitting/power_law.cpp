#include "fitting/power_law.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/exceptions.h"

namespace cv {
namespace {

struct Points {
  std::vector<double> x, lnc;  // forward bias, ln C
};

struct LinearFit {
  double a = 0, m = 0, rss = std::numeric_limits<double>::infinity();
};

// ln C = a - m ln(1 - x/vj), the best a and m for this vj (m fixed when given).
LinearFit FitAt(const Points& p, double vj, std::optional<double> fixed_m) {
  const size_t n = p.x.size();
  std::vector<double> z(n);
  double mz = 0, my = 0;
  for (size_t i = 0; i < n; ++i) {
    z[i] = -std::log1p(-p.x[i] / vj);
    mz += z[i];
    my += p.lnc[i];
  }
  mz /= n;
  my /= n;
  LinearFit f;
  if (fixed_m) {
    f.m = *fixed_m;
  } else {
    double szz = 0, szy = 0;
    for (size_t i = 0; i < n; ++i) {
      szz += (z[i] - mz) * (z[i] - mz);
      szy += (z[i] - mz) * (p.lnc[i] - my);
    }
    if (!(szz > 0)) return f;
    f.m = szy / szz;
  }
  f.a = my - f.m * mz;
  f.rss = 0;
  for (size_t i = 0; i < n; ++i) {
    const double r = p.lnc[i] - f.a - f.m * z[i];
    f.rss += r * r;
  }
  return f;
}

// The vj above max x that minimises the residual: a scan in log distance,
// then golden-section refinement.
std::pair<double, LinearFit> BestVj(const Points& p, std::optional<double> fixed_m) {
  const double xmax = *std::max_element(p.x.begin(), p.x.end());
  const double xmin = *std::min_element(p.x.begin(), p.x.end());
  const double span = std::max(xmax - xmin, 1e-9);
  const double lo = std::log(span * 1e-6), hi = std::log(span * 1e4);
  auto at = [&](double t) { return FitAt(p, xmax + std::exp(t), fixed_m); };
  constexpr int kScan = 200;
  int best = 0;
  double best_rss = std::numeric_limits<double>::infinity();
  for (int k = 0; k <= kScan; ++k) {
    const double rss = at(lo + (hi - lo) * k / kScan).rss;
    if (rss < best_rss) {
      best_rss = rss;
      best = k;
    }
  }
  double a = lo + (hi - lo) * std::max(0, best - 1) / kScan;
  double b = lo + (hi - lo) * std::min(kScan, best + 1) / kScan;
  const double g = (std::sqrt(5.0) - 1) / 2;
  double c = b - g * (b - a), d = a + g * (b - a);
  double fc = at(c).rss, fd = at(d).rss;
  for (int it = 0; it < 100 && b - a > 1e-12 * (1 + std::fabs(a)); ++it) {
    if (fc < fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - g * (b - a);
      fc = at(c).rss;
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + g * (b - a);
      fd = at(d).rss;
    }
  }
  const double t = (a + b) / 2;
  return {xmax + std::exp(t), at(t)};
}

// Solves the 3x3 symmetric system's inverse diagonal.
bool InverseDiagonal(double m[3][3], double diag[3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
  diag[0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  diag[1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  diag[2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return true;
}

}  // namespace

PowerLawResult FitPowerLaw(std::span<const double> voltage, std::span<const double> capacitance,
                           std::optional<double> from, std::optional<double> to) {
  std::vector<double> v, c;
  for (size_t i = 0; i < voltage.size(); ++i) {
    if (!(capacitance[i] > 0) || !std::isfinite(capacitance[i])) continue;
    if (from && voltage[i] < *from) continue;
    if (to && voltage[i] > *to) continue;
    v.push_back(voltage[i]);
    c.push_back(capacitance[i]);
  }
  if (v.size() < 4)
    throw EFitError("the power law needs 4 points with C > 0, not " + std::to_string(v.size()));
  // Which way is forward: C grows towards forward bias.
  double mv = 0, mc = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    mv += v[i];
    mc += std::log(c[i]);
  }
  mv /= v.size();
  mc /= v.size();
  double cov = 0;
  for (size_t i = 0; i < v.size(); ++i) cov += (v[i] - mv) * (std::log(c[i]) - mc);
  if (cov == 0) throw EFitError("C does not change with V: no junction law to fit");
  const double sign = cov > 0 ? 1 : -1;
  Points p;
  for (size_t i = 0; i < v.size(); ++i) {
    p.x.push_back(sign * v[i]);
    p.lnc.push_back(std::log(c[i]));
  }
  const auto [vj, fit] = BestVj(p, std::nullopt);
  const auto abrupt = BestVj(p, 0.5).second;
  PowerLawResult r;
  const size_t n = p.x.size();
  r.points_used = n;
  r.from = *std::min_element(v.begin(), v.end());
  r.to = *std::max_element(v.begin(), v.end());
  r.c0 = std::exp(fit.a);
  r.vj = vj;
  r.m = fit.m;
  r.rms = std::sqrt(fit.rss / n);
  r.rms_abrupt = std::sqrt(abrupt.rss / n);
  r.grading = std::fabs(r.m - 0.5) <= std::fabs(r.m - 1.0 / 3) ? "abrupt" : "graded";
  // The Jacobian of the model ln C = a + m z(vj) in (a, m, vj).
  double jtj[3][3] = {};
  for (size_t i = 0; i < n; ++i) {
    const double x = p.x[i];
    const double z = -std::log1p(-x / vj);
    const double dvj = r.m * (-x / (vj * (vj - x)));
    const double j[3] = {1, z, dvj};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) jtj[a][b] += j[a] * j[b];
  }
  double diag[3];
  const double s2 = n > 3 ? fit.rss / (n - 3) : 0;
  if (InverseDiagonal(jtj, diag)) {
    r.c0_stderr = r.c0 * std::sqrt(std::max(0.0, s2 * diag[0]));
    r.m_stderr = std::sqrt(std::max(0.0, s2 * diag[1]));
    r.vj_stderr = std::sqrt(std::max(0.0, s2 * diag[2]));
  } else {
    r.c0_stderr = r.m_stderr = r.vj_stderr = std::numeric_limits<double>::quiet_NaN();
  }
  return r;
}

}  // namespace cv
