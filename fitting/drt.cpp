#include "fitting/drt.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "runtime/exceptions.h"

namespace cv {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;
constexpr double kLn10 = 2.30258509299404568402;
constexpr int kPointsPerDecade = 20;
constexpr double kGcvRho = 1.8;       // modified GCV's weight on tr A
constexpr double kProminence = 0.05;  // of the largest γ
constexpr double kSupport = 10;  // an area under this many of its standard deviations is spurious

// The weighted problem: rows Re then Im of (model - Z)/|Z|, columns R∞, L
// (where fitted), then γ̂ at each τ. The penalty touches only γ̂.
struct Problem {
  MatrixXd a;
  VectorXd b;
  Index free = 1;  // the unpenalised columns in front: R∞ and L
  double h = 0;    // the grid step in ln τ
};

// GCV of the unconstrained problem for every λ from one tridiagonal form:
// with the unpenalised columns projected out (P) and the penalty made the
// identity (x = R⁻¹y, RᵀR = DᵀD), I - A(λ) = λ (G + λ)⁻¹ P with G = K̃K̃ᵀ.
// So |r(λ)|² = |λ (T + λ)⁻¹ c|² and tr(I - A) = Σ λ/(e_i + λ) - p, with
// T = QᵀGQ tridiagonal, c = QᵀPb, e_i the eigenvalues of G, p the
// unpenalised columns: each λ costs O(m) after one O(m³) reduction.
class Gcv {
 public:
  explicit Gcv(const Problem& p) : m_(p.a.rows()), free_(p.free) {
    // Q0: an orthonormal basis of the unpenalised columns.
    const MatrixXd k0 = p.a.leftCols(p.free);
    const Eigen::HouseholderQR<MatrixXd> qr(k0);
    const MatrixXd q0 = qr.householderQ() * MatrixXd::Identity(m_, p.free);
    MatrixXd k1 = p.a.rightCols(p.a.cols() - p.free);
    k1 -= q0 * (q0.transpose() * k1);
    VectorXd pb = p.b - q0 * (q0.transpose() * p.b);
    // K̃ = P K1 R⁻¹, R the upper bidiagonal Cholesky factor of the
    // first-difference penalty DᵀD (diagonal 2/h, off-diagonal -1/h).
    const Index n = k1.cols();
    double r_diag = std::sqrt(2 / p.h), r_off = 0;
    k1.col(0) /= r_diag;
    for (Index k = 1; k < n; ++k) {
      r_off = (-1 / p.h) / r_diag;
      r_diag = std::sqrt(2 / p.h - r_off * r_off);
      k1.col(k) = (k1.col(k) - k1.col(k - 1) * r_off) / r_diag;
    }
    // The reduction reads only G's lower triangle: half a product.
    MatrixXd g = MatrixXd::Zero(m_, m_);
    g.selfadjointView<Eigen::Lower>().rankUpdate(k1);
    const Eigen::Tridiagonalization<MatrixXd> tri(g);
    diag_ = tri.diagonal();
    sub_ = tri.subDiagonal();
    c_ = tri.matrixQ().transpose() * pb;
    Eigen::SelfAdjointEigenSolver<MatrixXd> eigen;
    eigen.computeFromTridiagonal(diag_, sub_, Eigen::EigenvaluesOnly);
    e_ = eigen.eigenvalues().cwiseMax(0.0);
  }
  double Largest() const { return e_.maxCoeff(); }
  // tr(I - A(λ)): the residual's degrees of freedom.
  double Dof(double lambda) const {
    return (lambda / (e_.array() + lambda)).sum() - static_cast<double>(free_);
  }
  // |(I - A(λ)) b|², by a tridiagonal solve of (T + λ) y = c.
  double Residual2(double lambda) const {
    const Index m = diag_.size();
    VectorXd up(m), y(m);
    double den = diag_[0] + lambda;
    up[0] = m > 1 ? sub_[0] / den : 0;
    y[0] = c_[0] / den;
    for (Index i = 1; i < m; ++i) {
      den = diag_[i] + lambda - sub_[i - 1] * up[i - 1];
      up[i] = i + 1 < m ? sub_[i] / den : 0;
      y[i] = (c_[i] - sub_[i - 1] * y[i - 1]) / den;
    }
    for (Index i = m - 2; i >= 0; --i) y[i] -= up[i] * y[i + 1];
    return lambda * lambda * y.squaredNorm();
  }
  // GCV, m |r|² / (m - ρ tr A)², with ρ = 1 plain and ρ > 1 modified.
  double Score(double lambda, double rho) const {
    const double m = static_cast<double>(m_), den = m - rho * (m - Dof(lambda));
    return den > 0 ? m * Residual2(lambda) / (den * den) : std::numeric_limits<double>::infinity();
  }

 private:
  Index m_, free_;
  VectorXd diag_, sub_, c_, e_;
};

// The normal equations of min |Ax - b|² + λ|Dx|²: H = AᵀA + λDᵀD, g = Aᵀb.
void Normal(const Problem& p, double lambda, MatrixXd& h, VectorXd& g) {
  const Index n = p.a.cols();
  h = MatrixXd::Zero(n, n);
  h.selfadjointView<Eigen::Lower>().rankUpdate(p.a.transpose());
  h.triangularView<Eigen::StrictlyUpper>() = h.transpose();
  for (Index k = p.free; k < n; ++k) {
    h(k, k) += lambda * 2 / p.h;
    if (k + 1 < n) {
      h(k, k + 1) -= lambda / p.h;
      h(k + 1, k) -= lambda / p.h;
    }
  }
  g = p.a.transpose() * p.b;
}

// Lawson and Hanson's active-set method on the normal equations: slower
// than block pivoting but never cycles; where pivoting does not settle.
bool SolveLawsonHanson(const MatrixXd& h, const VectorXd& g, VectorXd& x) {
  const Index n = h.cols();
  x = VectorXd::Zero(n);
  std::vector<char> passive(static_cast<size_t>(n), 0);
  const double tol = 1e-12 * std::max(g.cwiseAbs().maxCoeff(), 1e-300);
  std::vector<Index> index;
  // The solution on the passive set.
  const auto solve = [&](VectorXd& z) {
    index.clear();
    for (Index k = 0; k < n; ++k)
      if (passive[static_cast<size_t>(k)]) index.push_back(k);
    const Index f = static_cast<Index>(index.size());
    MatrixXd hf(f, f);
    VectorXd gf(f);
    for (Index i = 0; i < f; ++i) {
      gf[i] = g[index[static_cast<size_t>(i)]];
      for (Index j = 0; j < f; ++j)
        hf(i, j) = h(index[static_cast<size_t>(i)], index[static_cast<size_t>(j)]);
    }
    const VectorXd zf = hf.ldlt().solve(gf);
    z = VectorXd::Zero(n);
    for (Index i = 0; i < f; ++i) z[index[static_cast<size_t>(i)]] = zf[i];
  };
  VectorXd z;
  for (int outer = 0; outer < 3 * n; ++outer) {
    const VectorXd w = g - h * x;
    Index pick = -1;
    for (Index k = 0; k < n; ++k)
      if (!passive[static_cast<size_t>(k)] && w[k] > tol && (pick < 0 || w[k] > w[pick])) pick = k;
    if (pick < 0) return x.allFinite();
    passive[static_cast<size_t>(pick)] = 1;
    for (int inner = 0; inner <= n; ++inner) {
      solve(z);
      double step = 1;
      for (Index k = 0; k < n; ++k)
        if (passive[static_cast<size_t>(k)] && z[k] <= 0)
          step = std::min(step, x[k] / (x[k] - z[k]));
      if (step >= 1) break;
      x += step * (z - x);
      for (Index k = 0; k < n; ++k)
        if (passive[static_cast<size_t>(k)] && x[k] <= 0)
          passive[static_cast<size_t>(k)] = 0, x[k] = 0;
    }
    x = z.cwiseMax(0.0);
  }
  return false;
}

// min |Ax - b|² + λ|Dx|² over x >= 0 by block principal pivoting (Kim and
// Park) on the normal equations, started from the signs of the unconstrained
// solution. False where it does not settle.
bool SolveNonNegative(const MatrixXd& h, const VectorXd& g, VectorXd& x) {
  const Index n = h.cols();
  x = h.ldlt().solve(g);
  std::vector<char> passive(static_cast<size_t>(n));
  for (Index k = 0; k < n; ++k) passive[static_cast<size_t>(k)] = x[k] > 0;
  const double tol = 1e-12 * std::max(g.cwiseAbs().maxCoeff(), 1e-300);
  Index best = n + 1;
  int chances = 3;
  std::vector<Index> index, infeasible;
  for (int iteration = 0; iteration < 2 * n + 20; ++iteration) {
    index.clear();
    for (Index k = 0; k < n; ++k)
      if (passive[static_cast<size_t>(k)]) index.push_back(k);
    const Index f = static_cast<Index>(index.size());
    MatrixXd hf(f, f);
    VectorXd gf(f);
    for (Index i = 0; i < f; ++i) {
      gf[i] = g[index[static_cast<size_t>(i)]];
      for (Index j = 0; j < f; ++j)
        hf(i, j) = h(index[static_cast<size_t>(i)], index[static_cast<size_t>(j)]);
    }
    const VectorXd xf = hf.ldlt().solve(gf);
    x.setZero();
    for (Index i = 0; i < f; ++i) x[index[static_cast<size_t>(i)]] = xf[i];
    const VectorXd y = h * x - g;
    const double x_tol = 1e-12 * std::max(x.cwiseAbs().maxCoeff(), 1e-300);
    infeasible.clear();
    for (Index k = 0; k < n; ++k) {
      const bool in = passive[static_cast<size_t>(k)];
      if ((in && !(x[k] >= -x_tol)) || (!in && y[k] < -tol)) infeasible.push_back(k);
    }
    if (infeasible.empty()) {
      x = x.cwiseMax(0.0);
      return x.allFinite();
    }
    const Index count = static_cast<Index>(infeasible.size());
    if (count < best) {
      best = count;
      chances = 3;
    } else if (chances > 0) {
      --chances;
    } else {
      infeasible = {infeasible.back()};  // the backup rule: one index, the last
    }
    for (const Index k : infeasible) passive[static_cast<size_t>(k)] ^= 1;
  }
  return SolveLawsonHanson(h, g, x);
}

// The standard deviation of a peak's area from the noise: the solution on
// its positive entries F is linear in the data, x_F = H_FF⁻¹ A_Fᵀ b, so the
// area vᵀx_F has variance s² |A_F H_FF⁻¹ v|².
class AreaSpread {
 public:
  AreaSpread(const Problem& p, const MatrixXd& h, const VectorXd& x, double noise, double r_ref)
      : p_(p), noise_(noise), r_ref_(r_ref) {
    for (Index k = 0; k < x.size(); ++k)
      if (x[k] > 0) index_.push_back(k);
    const Index f = static_cast<Index>(index_.size());
    MatrixXd hf(f, f);
    af_.resize(p.a.rows(), f);
    for (Index i = 0; i < f; ++i) {
      af_.col(i) = p.a.col(index_[static_cast<size_t>(i)]);
      for (Index j = 0; j < f; ++j)
        hf(i, j) = h(index_[static_cast<size_t>(i)], index_[static_cast<size_t>(j)]);
    }
    ldlt_.compute(hf);
  }
  // Of the area over grid points from..to (trapezoid rule, step h).
  double operator()(size_t from, size_t to) const {
    const Index f = static_cast<Index>(index_.size());
    VectorXd v = VectorXd::Zero(f);
    for (Index i = 0; i < f; ++i) {
      const Index k = index_[static_cast<size_t>(i)] - p_.free;
      if (k < 0) continue;
      const size_t g = static_cast<size_t>(k);
      if (g >= from && g <= to) v[i] = (g == from || g == to ? 0.5 : 1) * p_.h * r_ref_;
    }
    if (f == 0 || v.isZero()) return 0;
    return noise_ * (af_ * ldlt_.solve(v)).norm();
  }

 private:
  const Problem& p_;
  double noise_, r_ref_;
  std::vector<Index> index_;
  MatrixXd af_;
  Eigen::LDLT<MatrixXd> ldlt_;
};

void FindPeaks(Drt& d, const AreaSpread& spread, double h, double tau_lo, double tau_hi) {
  const std::vector<double>& g = d.gamma;
  const size_t n = g.size();
  const double top = *std::max_element(g.begin(), g.end());
  if (!(top > 0) || n < 3) return;
  std::vector<size_t> kept;
  for (size_t i = 0; i < n; ++i) {
    const bool rises = i == 0 || g[i] > g[i - 1];
    const bool falls = i + 1 == n || g[i] >= g[i + 1];
    if (!rises || !falls || (i == 0 && g[0] == g[1])) continue;
    // Prominence: the height over the higher of the lowest points on either
    // side before a higher point (or the grid's end).
    double left = -std::numeric_limits<double>::infinity(), right = left;
    if (i > 0) {
      left = g[i];
      for (size_t k = i; k-- > 0 && g[k] <= g[i];) left = std::min(left, g[k]);
    }
    if (i + 1 < n) {
      right = g[i];
      for (size_t k = i + 1; k < n && g[k] <= g[i]; ++k) right = std::min(right, g[k]);
    }
    if (g[i] - std::max(left, right) >= kProminence * top) kept.push_back(i);
  }
  // Each peak's area reaches to the lowest point between it and its neighbours.
  std::vector<size_t> bound{0};
  for (size_t k = 0; k + 1 < kept.size(); ++k)
    bound.push_back(
        static_cast<size_t>(std::min_element(g.begin() + static_cast<long>(kept[k]),
                                             g.begin() + static_cast<long>(kept[k + 1]) + 1) -
                            g.begin()));
  bound.push_back(n - 1);
  for (size_t k = 0; k < kept.size(); ++k) {
    const size_t i = kept[k];
    double shift = 0;
    if (i > 0 && i + 1 < n) {
      const double curve = g[i - 1] - 2 * g[i] + g[i + 1];
      if (curve < 0) shift = std::clamp(0.5 * (g[i - 1] - g[i + 1]) / curve, -0.5, 0.5);
    }
    DrtPeak peak;
    peak.tau = d.tau[i] * std::exp(shift * h);
    peak.f = 1 / (2 * std::numbers::pi * peak.tau);
    for (size_t j = bound[k]; j < bound[k + 1]; ++j) peak.r += h * (g[j] + g[j + 1]) / 2;
    peak.area_fraction = d.r_pol > 0 ? peak.r / d.r_pol : 0;
    peak.tau_from = d.tau[bound[k]];
    peak.tau_to = d.tau[bound[k + 1]];
    const double reach = kSupport * spread(bound[k], bound[k + 1]);
    peak.spurious = peak.tau < tau_lo || peak.tau > tau_hi || peak.r < reach;
    d.peaks.push_back(peak);
  }
}

}  // namespace

Drt InvertDrt(std::span<const double> f, std::span<const double> re, std::span<const double> im,
              std::optional<double> lambda) {
  if (re.size() != f.size() || im.size() != f.size())
    throw EFitError("the spectrum's columns differ in length");
  if (lambda && !(*lambda > 0 && std::isfinite(*lambda)))
    throw EFitError("λ is a positive number, not " + std::to_string(*lambda));
  Drt d;
  std::vector<double> omega, modulus;
  for (size_t i = 0; i < f.size(); ++i) {
    const double m = std::hypot(re[i], im[i]);
    if (!(f[i] > 0) || !std::isfinite(f[i]) || !std::isfinite(m) || !(m > 0)) continue;
    d.f.push_back(f[i]);
    d.z_real.push_back(re[i]);
    d.z_imag.push_back(im[i]);
    omega.push_back(2 * std::numbers::pi * f[i]);
    modulus.push_back(m);
  }
  const size_t count = omega.size();
  if (count < 10)
    throw EFitError("a DRT needs 10 usable frequencies or more, not " + std::to_string(count));
  const auto [lo, hi] = std::minmax_element(omega.begin(), omega.end());
  const double decades = std::log10(*hi / *lo);
  if (decades < 2) {
    const long tenths = std::lround(std::floor(decades * 10));
    throw EFitError("a DRT needs a band of two decades or more, not " +
                    std::to_string(tenths / 10) + "." + std::to_string(tenths % 10));
  }
  const double w_max = *hi, w_min = *lo;
  const size_t highest = static_cast<size_t>(hi - omega.begin());

  // The grid: a decade beyond 1/ω at either end of the band.
  Problem p;
  p.h = kLn10 / kPointsPerDecade;
  const double first = std::log(1 / w_max) - kLn10;
  const size_t n_tau =
      static_cast<size_t>(std::ceil((std::log(1 / w_min) + kLn10 - first) / p.h - 1e-9)) + 1;
  std::vector<double> weight(n_tau, p.h);
  weight.front() = weight.back() = p.h / 2;
  for (size_t k = 0; k < n_tau; ++k)
    d.tau.push_back(std::exp(first + static_cast<double>(k) * p.h));

  const bool inductive = d.z_imag[highest] > 0;
  const double r_ref = *std::max_element(modulus.begin(), modulus.end());
  p.free = inductive ? 2 : 1;
  const Index m = static_cast<Index>(2 * count), cols = p.free + static_cast<Index>(n_tau);
  p.a = MatrixXd::Zero(m, cols);
  p.b.resize(m);
  const Index im_row = static_cast<Index>(count);
  for (size_t i = 0; i < count; ++i) {
    const Index r = static_cast<Index>(i);
    const double s = 1 / modulus[i];
    p.b[r] = d.z_real[i] * s;
    p.b[im_row + r] = d.z_imag[i] * s;
    p.a(r, 0) = r_ref * s;
    if (inductive) p.a(im_row + r, 1) = omega[i] / w_max * r_ref * s;
    for (size_t k = 0; k < n_tau; ++k) {
      const double wt = omega[i] * d.tau[k], den = 1 + wt * wt;
      const Index c = p.free + static_cast<Index>(k);
      p.a(r, c) = weight[k] * r_ref * s / den;
      p.a(im_row + r, c) = -weight[k] * r_ref * s * wt / den;
    }
  }

  const Gcv gcv(p);
  if (lambda) {
    d.lambda = *lambda;
    d.lambda_rule = "given";
  } else {
    // 0.05-decade steps over λ from 1e-14 to 10 times G's largest eigenvalue.
    const double top = gcv.Largest();
    const int steps = 15 * 20;
    std::vector<double> score(steps + 1);
    int best = 0;
    for (int k = 0; k <= steps; ++k) {
      score[static_cast<size_t>(k)] = gcv.Score(top * std::pow(10.0, -14 + k / 20.0), kGcvRho);
      if (score[static_cast<size_t>(k)] < score[static_cast<size_t>(best)]) best = k;
    }
    double at = best;
    if (best == 0 || best == steps || !std::isfinite(score[static_cast<size_t>(best)])) {
      d.problem = std::string("the λ search found no minimum of GCV (it falls at the ") +
                  (best == 0 ? "smallest" : "largest") + " λ tried)";
    } else {
      // A parabola through the three nearest steps.
      const double a = score[static_cast<size_t>(best - 1)], b = score[static_cast<size_t>(best)],
                   c = score[static_cast<size_t>(best + 1)];
      if (a - 2 * b + c > 0) at += std::clamp(0.5 * (a - c) / (a - 2 * b + c), -0.5, 0.5);
    }
    d.lambda = top * std::pow(10.0, -14 + at / 20.0);
    d.lambda_rule = "modified GCV, rho 1.8";
  }

  MatrixXd h;
  VectorXd g, x;
  Normal(p, d.lambda, h, g);
  if (!SolveNonNegative(h, g, x) && d.problem.empty())
    d.problem = "the non-negative least squares did not converge";
  const VectorXd r = p.a * x - p.b;
  d.noise = std::sqrt(r.squaredNorm() / std::max(gcv.Dof(d.lambda), 1.0));
  d.r_inf = x[0] * r_ref;
  if (inductive) d.inductance = x[1] * r_ref / w_max;
  d.gamma.resize(n_tau);
  for (size_t k = 0; k < n_tau; ++k) {
    d.gamma[k] = x[p.free + static_cast<Index>(k)] * r_ref;
    d.r_pol += weight[k] * d.gamma[k];
  }
  const VectorXd fit = p.a * x;
  for (size_t i = 0; i < count; ++i) {
    d.z_real[i] = fit[static_cast<Index>(i)] * modulus[i];
    d.z_imag[i] = fit[im_row + static_cast<Index>(i)] * modulus[i];
  }
  FindPeaks(d, AreaSpread(p, h, x, d.noise, r_ref), p.h, 1 / w_max, 1 / w_min);
  return d;
}

}  // namespace cv
