#include "fitting/kk_test.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>

namespace cv {
namespace {
// μ at or below this: the elements have begun to fit the noise with
// alternating signs (Schönleber et al. 2014).
constexpr double kMuLimit = 0.85;
// The least and the most RC elements per decade of the band. Below 3.5 the
// log-spaced grid can miss a single time constant by enough to leave
// residuals; above 7 the columns are so alike that the fit means nothing more.
constexpr double kLeastPerDecade = 3.5, kMostPerDecade = 7;
// The verdict: a run of residuals whose mean stands more than kStructure
// times above the point-to-point scatter and beyond kFloor of |Z| (below
// any analyser's accuracy, and what a finite grid leaves of a Warburg tail).
constexpr double kStructure = 6, kFloor = 1e-3;
constexpr int kWindows[] = {5, 10, 20};

struct Point {
  double f, re, im;
  size_t at;  // the input's order
};

// The fit with M elements over the points in frequency order.
struct Fit {
  int m = 0;
  double mu = 0;
  std::optional<double> inductance;
  bool inductive = false;
  Eigen::VectorXd x, tau;  // R0, 1/C, L where fitted, R_k; and τ_k
  Eigen::VectorXd res_real, res_imag;
  bool ok = false;
};

// The normal equations are built in O(N·M + M²), not O(N·M²): with
// φ_k = 1/(1 + jωτ_k), Re[φ_k conj(φ_l)] = (τ_k Re φ_k + τ_l Re φ_l)/(τ_k + τ_l),
// so every product of two RC columns is a blend of the sums h_k = Σ Re φ_k/|Z|².
// The spectrum's sums that every M shares, each point weighted 1/|Z|².
struct Sums {
  Eigen::ArrayXd w2, s2, s2w2, s2re, s2wim;  // per point: ω², 1/|Z|², ω²/|Z|², Z′/|Z|², ωZ″/|Z|²
  double s0 = 0, sc = 0, sl = 0, b0 = 0, bc = 0, bl = 0;
  double tau_min = 0, tau_max = 0;

  explicit Sums(const std::vector<Point>& p) {
    const Eigen::Index n = Eigen::Index(p.size());
    w2.resize(n), s2.resize(n), s2w2.resize(n), s2re.resize(n), s2wim.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
      const Point& q = p[size_t(i)];
      const double w = 2 * std::numbers::pi * q.f, s = 1 / (q.re * q.re + q.im * q.im);
      w2[i] = w * w;
      s2[i] = s;
      s2w2[i] = s * w * w;
      s2re[i] = s * q.re;
      s2wim[i] = s * w * q.im;
      s0 += s;
      sc += s / (w * w);
      sl += s * w * w;
      b0 += s * q.re;
      bc -= s * q.im / w;
      bl += s * q.im * w;
    }
    tau_min = 1 / (2 * std::numbers::pi * p.back().f);
    tau_max = 1 / (2 * std::numbers::pi * p.front().f);
  }
};

Fit FitElements(const Sums& sums, int m, bool inductive) {
  const int extra = 2 + inductive;  // R0, 1/C, and L
  const int cols = extra + m;
  const double tau_min = sums.tau_min, tau_max = sums.tau_max;
  const double s0 = sums.s0, sc = sums.sc, sl = sums.sl, b0 = sums.b0, bc = sums.bc, bl = sums.bl;
  Eigen::VectorXd tau(m), h(m), g(m), rhs_k(m);
  Eigen::ArrayXd den(sums.w2.size());
  for (int k = 0; k < m; ++k) {
    tau[k] = m == 1 ? tau_min : tau_min * std::pow(tau_max / tau_min, double(k) / (m - 1));
    // 1/(1 + ω²τ²) = Re φ_k
    den = (1 + tau[k] * tau[k] * sums.w2).inverse();
    h[k] = (sums.s2 * den).sum();
    g[k] = (sums.s2w2 * den).sum();
    rhs_k[k] = (sums.s2re * den).sum() - tau[k] * (sums.s2wim * den).sum();
  }
  // Columns: R0 (real 1), 1/C (imaginary −1/ω), L (imaginary ω), then the RCs.
  Eigen::MatrixXd gram = Eigen::MatrixXd::Zero(cols, cols);
  Eigen::VectorXd rhs(cols);
  gram(0, 0) = s0;
  gram(1, 1) = sc;
  rhs[0] = b0;
  rhs[1] = bc;
  if (inductive) {
    gram(2, 2) = sl;
    gram(2, 1) = -s0;
    rhs[2] = bl;
  }
  for (int k = 0; k < m; ++k) {
    const int c = extra + k;
    gram(c, 0) = h[k];
    gram(c, 1) = tau[k] * h[k];
    if (inductive) gram(c, 2) = -tau[k] * g[k];
    for (int l = 0; l <= k; ++l)
      gram(c, extra + l) = (tau[k] * h[k] + tau[l] * h[l]) / (tau[k] + tau[l]);
    rhs[c] = rhs_k[k];
  }
  // Scaled to a unit diagonal, as unit-length columns would give.
  Eigen::VectorXd scale(cols);
  for (int c = 0; c < cols; ++c) scale[c] = gram(c, c) > 0 ? 1 / std::sqrt(gram(c, c)) : 0;
  gram = scale.asDiagonal() * gram * scale.asDiagonal();
  const Eigen::VectorXd scaled_rhs = scale.asDiagonal() * rhs;
  Eigen::VectorXd y;
  const Eigen::LLT<Eigen::MatrixXd> llt(gram);
  if (llt.info() == Eigen::Success)
    y = llt.solve(scaled_rhs);
  else
    y = gram.selfadjointView<Eigen::Lower>().ldlt().solve(scaled_rhs);
  Fit fit;
  fit.m = m;
  fit.x = scale.asDiagonal() * y;
  fit.tau = std::move(tau);
  fit.inductive = inductive;
  double pos = 0, neg = 0;
  for (int k = 0; k < m; ++k) (fit.x[extra + k] < 0 ? neg : pos) += std::abs(fit.x[extra + k]);
  fit.mu = pos > 0 ? 1 - neg / pos : 0;
  if (inductive) fit.inductance = fit.x[2];
  fit.ok = fit.x.allFinite() && std::isfinite(fit.mu);
  return fit;
}

// Δ′ and Δ″ of the fit at each point.
void Residuals(const std::vector<Point>& p, Fit& fit) {
  const size_t n = p.size();
  const int extra = 2 + fit.inductive, m = fit.m;
  const Eigen::VectorXd& x = fit.x;
  fit.res_real.resize(Eigen::Index(n));
  fit.res_imag.resize(Eigen::Index(n));
  for (size_t i = 0; i < n; ++i) {
    const double w = 2 * std::numbers::pi * p[i].f, mag = std::hypot(p[i].re, p[i].im);
    double zr = x[0], zi = -x[1] / w;
    if (fit.inductive) zi += x[2] * w;
    for (int k = 0; k < m; ++k) {
      const double t = w * fit.tau[k], d = x[extra + k] / (1 + t * t);
      zr += d;
      zi -= t * d;
    }
    fit.res_real[Eigen::Index(i)] = (p[i].re - zr) / mag;
    fit.res_imag[Eigen::Index(i)] = (p[i].im - zi) / mag;
  }
  fit.ok = fit.res_real.allFinite() && fit.res_imag.allFinite();
}

// The point-to-point scatter of the residuals: for white noise of σ the
// second difference r[i-1] − 2 r[i] + r[i+1] has variance 6σ², while a
// residual smooth in ln f hardly has one.
double Scatter(const Eigen::VectorXd& re, const Eigen::VectorXd& im) {
  double sum = 0;
  Eigen::Index count = 0;
  for (const Eigen::VectorXd* r : {&re, &im})
    for (Eigen::Index i = 1; i + 1 < r->size(); ++i) {
      const double d = (*r)[i - 1] - 2 * (*r)[i] + (*r)[i + 1];
      sum += d * d;
      ++count;
    }
  return count ? std::sqrt(sum / (6.0 * double(count))) : 0;
}

std::string Percent(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g %%", 100 * x);
  return text;
}

std::string Hz(double f) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g Hz", f);
  return text;
}

// Why the residuals are systematic, or empty: the run of w points whose
// mean Δ′ or Δ″ stands furthest above what the scatter explains.
std::string Structure(const std::vector<Point>& p, const Fit& fit, double noise) {
  const Eigen::Index n = fit.res_real.size();
  double worst = 0;
  std::string why;
  for (int w : kWindows) {
    if (w > n) continue;
    for (int part = 0; part < 2; ++part) {
      const Eigen::VectorXd& r = part == 0 ? fit.res_real : fit.res_imag;
      double sum = r.head(w).sum();
      for (Eigen::Index start = 0;; ++start) {
        const double mean = sum / w;
        const double z = noise > 0 ? std::abs(mean) * std::sqrt(double(w)) / noise : HUGE_VAL;
        if (std::abs(mean) > kFloor && z > kStructure && z > worst) {
          worst = z;
          const double mid = std::sqrt(p[size_t(start)].f * p[size_t(start + w - 1)].f);
          why = std::string("systematic residuals: ") + (part == 0 ? "Δ′" : "Δ″") + " averages " +
                Percent(mean) + " of |Z| over " + std::to_string(w) + " points around " + Hz(mid) +
                ", " +
                (noise > 0 ? std::to_string(int(std::min(z, 1e6))) + " times" : "far beyond") +
                " what the scatter (" + Percent(noise) + ") explains";
        }
        if (start + w >= n) break;
        sum += r[start + w] - r[start];
      }
    }
  }
  return why;
}

}  // namespace

KkTest TestKramersKronig(std::span<const double> f, std::span<const double> re,
                         std::span<const double> im) {
  KkTest t;
  const size_t count = std::min({f.size(), re.size(), im.size()});
  std::vector<Point> p;
  for (size_t i = 0; i < count; ++i) {
    const double mag = std::hypot(re[i], im[i]);
    if (f[i] > 0 && std::isfinite(f[i]) && std::isfinite(mag) && mag > 0)
      p.push_back({f[i], re[i], im[i], i});
  }
  std::stable_sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.f < b.f; });
  if (p.size() < 5) {
    t.why = "too few frequencies to judge: " + std::to_string(p.size()) +
            " usable, 5 or more are needed";
    return t;
  }
  const double decades = std::log10(p.back().f / p.front().f);
  if (!(decades >= 1)) {
    char text[96];
    std::snprintf(text, sizeof text, "too narrow a band to judge: %.2g decades, 1 or more needed",
                  decades);
    t.why = text;
    return t;
  }
  const int n = static_cast<int>(p.size());
  const int least = std::min(n, static_cast<int>(std::ceil(kLeastPerDecade * decades)));
  const int most =
      std::min(n, std::max(least, static_cast<int>(std::ceil(kMostPerDecade * decades))));
  const bool inductive = p.back().im > 0;

  // From the top down: the first M of the last run of μ ≤ 0.85, no less
  // than `least`; where no M from `least` up has μ ≤ 0.85, the most.
  const Sums sums(p);
  Fit chosen, top;
  bool in_run = false;
  for (int m = most; m >= least; --m) {
    Fit fit = FitElements(sums, m, inductive);
    if (!fit.ok) continue;
    if (fit.mu <= kMuLimit) {
      in_run = true;
      chosen = std::move(fit);
    } else if (in_run) {
      break;
    } else if (!top.ok) {
      top = std::move(fit);
    }
  }
  if (!in_run) chosen = std::move(top);
  if (chosen.ok) Residuals(p, chosen);
  if (!chosen.ok) {
    t.why = "the fit failed";
    return t;
  }
  t.m = chosen.m;
  t.mu = chosen.mu;
  t.inductance = chosen.inductance;
  double chi2 = 0, largest = 0;
  for (Eigen::Index i = 0; i < n; ++i) {
    const double a = chosen.res_real[i], b = chosen.res_imag[i];
    chi2 += a * a + b * b;
    largest = std::max({largest, std::abs(a), std::abs(b)});
  }
  t.chi2 = chi2;
  t.residual_max = largest;
  t.residual_rms = std::sqrt(chi2 / (2.0 * n));
  t.noise = Scatter(chosen.res_real, chosen.res_imag);
  t.why = Structure(p, chosen, t.noise);
  t.valid = t.why.empty();
  // The residuals in the input's order.
  std::vector<size_t> order(p.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a].at < p[b].at; });
  for (size_t k : order) {
    t.f.push_back(p[k].f);
    t.res_real.push_back(chosen.res_real[Eigen::Index(k)]);
    t.res_imag.push_back(chosen.res_imag[Eigen::Index(k)]);
  }
  return t;
}

}  // namespace cv
