/*
 * Fits Rs, an optional L and an Rp beside a capacitor or constant phase element to an impedance
 * spectrum by weighted least squares. FitCircuit filters the points, makes start values and calls
 * Solve with every fitted parameter free, then, if that fails or leaves the bounds, with some held
 * at them. Model supplies impedances and derivatives, which Functor hands to Eigen's optimiser.
 * The chosen optimum yields the errors, the undetermined parameters and the effective capacitance.
 * Unusable input throws EFitError, while a failed or poor fit returns with fit.problem set.
 */
#include "fitting/circuit_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <numbers>
#include <unsupported/Eigen/NonLinearOptimization>
#include <vector>

#include "runtime/exceptions.h"

namespace cv {
namespace {

using Complex = std::complex<double>;

// The parameters: Rs, ln Rp, ln C (or ln Q), n, L. Logarithms keep Rp and C
// positive; Rs, n and L are either free or held at a bound (Rs 0, n 1, L 0).
enum Index { kRs, kRp, kC, kN, kL, kCount };
using Params = Eigen::Matrix<double, kCount, 1>;

// Holds references, so both vectors must outlive it. They run in parallel, with omega > 0 for the
// logarithm in the derivative by n.
struct Model {
  const std::vector<double>& omega;
  const std::vector<Complex>& z;

  // Z at point i and, with `d`, its derivatives by each parameter.
  Complex At(const Params& p, size_t i, Complex* d = nullptr) const {
    const double w = omega[i];
    const double rs = p[kRs], rp = std::exp(p[kRp]), q = std::exp(p[kC]), n = p[kN];
    const Complex jw(0, w);
    // (jω)^n = ω^n e^{jπn/2}
    const Complex jwn = std::polar(std::pow(w, n), std::numbers::pi * n / 2);
    const Complex y = q * jwn;
    const Complex den = 1.0 + rp * y;
    const Complex zz = rs + rp / den + jw * p[kL];
    // Rp and C are differentiated by their logarithms, which brings in an extra factor of rp and
    // y. `d` needs room for kCount entries; all are written, even for a held parameter.
    if (d) {
      d[kRs] = 1;
      d[kRp] = rp / (den * den);
      d[kC] = -rp * rp * y / (den * den);
      d[kN] = -rp * rp * y * Complex(std::log(w), std::numbers::pi / 2) / (den * den);
      d[kL] = jw;
    }
    return zz;
  }
};

// Eigen's functor over the free parameters: 2N weighted residuals (real and
// imaginary parts of (Z_fit - Z)/|Z|) and their Jacobian.
struct Functor {
  using Scalar = double;
  using InputType = Eigen::VectorXd;
  using ValueType = Eigen::VectorXd;
  using JacobianType = Eigen::MatrixXd;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
  const Model& model;
  // x[k] is the parameter free[k], and column k of the Jacobian follows the same order. Rows 2i
  // and 2i + 1 are the real and imaginary parts of point i, in the residuals and the Jacobian
  // alike.
  std::vector<int> free;  // indices into Params
  Params held;            // the values of the parameters not free

  Params Full(const Eigen::VectorXd& x) const {
    Params p = held;
    for (size_t k = 0; k < free.size(); ++k) p[free[k]] = x[static_cast<Eigen::Index>(k)];
    return p;
  }
  int inputs() const { return static_cast<int>(free.size()); }
  int values() const { return static_cast<int>(2 * model.z.size()); }
  int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& r) const {
    const Params p = Full(x);
    for (size_t i = 0; i < model.z.size(); ++i) {
      const Complex e = (model.At(p, i) - model.z[i]) / std::abs(model.z[i]);
      r[static_cast<Eigen::Index>(2 * i)] = e.real();
      r[static_cast<Eigen::Index>(2 * i + 1)] = e.imag();
    }
    return 0;
  }
  int df(const Eigen::VectorXd& x, Eigen::MatrixXd& jac) const {
    const Params p = Full(x);
    Complex d[kCount];
    for (size_t i = 0; i < model.z.size(); ++i) {
      model.At(p, i, d);
      const double scale = 1 / std::abs(model.z[i]);
      for (size_t k = 0; k < free.size(); ++k) {
        jac(static_cast<Eigen::Index>(2 * i), static_cast<Eigen::Index>(k)) =
            d[free[k]].real() * scale;
        jac(static_cast<Eigen::Index>(2 * i + 1), static_cast<Eigen::Index>(k)) =
            d[free[k]].imag() * scale;
      }
    }
    return 0;
  }
};

// One least-squares optimum over the free parameters.
struct Solution {
  bool converged = false;
  Params p;
  std::vector<int> free;
  double ssr = 0;
};

// `start` serves twice: its entries listed in `free` begin the search and the others stay fixed,
// so the caller must put held parameters at their bounds first. With five free parameters the
// limit is 400 · 6 = 2400 evaluations.
Solution Solve(const Model& model, const std::vector<int>& free, const Params& start) {
  Functor functor{model, free, start};
  Eigen::VectorXd x(static_cast<Eigen::Index>(free.size()));
  for (size_t k = 0; k < free.size(); ++k) x[static_cast<Eigen::Index>(k)] = start[free[k]];
  Eigen::LevenbergMarquardt<Functor> lm(functor);
  lm.parameters.maxfev = 400 * (functor.inputs() + 1);
  lm.parameters.xtol = 1e-12;
  lm.parameters.ftol = 1e-12;
  const auto status = lm.minimize(x);
  Solution s;
  s.free = free;
  s.p = functor.Full(x);
  Eigen::VectorXd r(functor.values());
  functor(x, r);
  s.ssr = r.squaredNorm();
  s.converged = status != Eigen::LevenbergMarquardtSpace::TooManyFunctionEvaluation &&
                status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters &&
                x.allFinite() && std::isfinite(s.ssr);
  return s;
}

// Inside the bounds (a free parameter may touch one).
bool Physical(const Params& p) {
  return p[kRs] >= 0 && p[kN] > 0 && p[kN] <= 1 && p[kL] >= 0;
}

std::string ErrorPercent(double ratio) {
  char text[48];
  std::snprintf(text, sizeof text, ratio < 1e4 ? "%.0f" : "%.2g", 100 * ratio);
  return std::string("standard error ") + text + " % of the value";
}

}  // namespace

const char* CircuitName(CircuitModel model) {
  return model == CircuitModel::RC ? "rc" : "rq";
}

const char* CeffName(CircuitModel model, EffectiveCapacitance rule) {
  return model == CircuitModel::RC ? "C" : CeffName(rule);
}

const char* CeffName(EffectiveCapacitance rule) {
  switch (rule) {
    case EffectiveCapacitance::Brug:
      return "brug";
    case EffectiveCapacitance::Hsu:
      return "hsu";
    case EffectiveCapacitance::Q:
      return "q";
  }
  return "brug";
}

CircuitFit FitCircuit(std::span<const double> f, std::span<const double> re,
                      std::span<const double> im, CircuitModel circuit,
                      EffectiveCapacitance ceff_rule) {
  const size_t count = f.size();
  if (re.size() != count || im.size() != count)
    throw EFitError("the spectrum's columns differ in length");
  // Five points give 10 residuals against at most 5 free parameters, which leaves degrees of
  // freedom. The count is tested again once unusable points are gone.
  if (count < 5)
    throw EFitError("a circuit needs 5 frequencies or more, not " + std::to_string(count));
  std::vector<double> omega;
  std::vector<Complex> z;
  size_t capacitive = 0, highest = 0, lowest = 0, peak = 0;
  for (size_t i = 0; i < count; ++i) {
    // A zero |Z| has to go because the residuals are divided by it. highest, lowest and peak index
    // the filtered vectors, not the inputs.
    if (!(f[i] > 0) || !std::isfinite(re[i]) || !std::isfinite(im[i]) ||
        !(std::abs(Complex(re[i], im[i])) > 0))
      continue;
    omega.push_back(2 * std::numbers::pi * f[i]);
    z.emplace_back(re[i], im[i]);
    const size_t k = z.size() - 1;
    capacitive += im[i] < 0;
    if (omega[k] > omega[highest]) highest = k;
    if (omega[k] < omega[lowest]) lowest = k;
    if (-z[k].imag() > -z[peak].imag()) peak = k;
  }
  if (z.size() < 5)
    throw EFitError("a circuit needs 5 usable frequencies or more, not " +
                    std::to_string(z.size()));
  if (capacitive == 0) throw EFitError("no point of the spectrum is capacitive (Z'' < 0 nowhere)");

  // Start values from the spectrum itself: Rs the real part at the highest
  // frequency, Rp the rest of the largest real part, the time constant from
  // the frequency of the largest -Z''. Further starts move Rp and n, where
  // the first does not converge.
  const bool cpe = circuit == CircuitModel::RQ;
  // L joins the fit only where the highest frequency is inductive; otherwise it stays at 0 and
  // fit.l is not set.
  const bool inductance = z[highest].imag() > 0;
  const double rs0 = std::max(0.0, z[highest].real());
  double max_re = 0;
  for (const Complex& v : z) max_re = std::max(max_re, v.real());
  double rp0 = max_re - rs0;
  if (!(rp0 > 0)) rp0 = std::max(std::abs(z[lowest]), 1e-12);
  struct Start {
    double rp_scale, n;
  };
  const Start starts[] = {{1, 0.9}, {1, 1.0}, {1, 0.7}, {10, 0.9}, {0.1, 0.9}, {100, 0.8}};
  // C follows from ω^n · Rp · C = 1 at the peak: Rp = 1000 Ω, ω = 1e4 s⁻¹ and n = 1 give 1e-7 F.
  // Ten times the Rp gives 1e-8 F, so scaled starts keep the time constant.
  const auto start_at = [&](const Start& s) {
    Params p;
    const double n0 = cpe ? s.n : 1.0, rp = rp0 * s.rp_scale;
    p << rs0, std::log(rp), -std::log(rp * std::pow(omega[peak], n0)), n0,
        inductance ? std::max(0.0, z[highest].imag() / omega[highest]) : 0.0;
    return p;
  };
  const Model model{omega, z};

  // The parameters that may sit at a bound: Rs, n (rq) and L (where fitted).
  std::vector<int> bounded = {kRs};
  if (cpe) bounded.push_back(kN);
  if (inductance) bounded.push_back(kL);
  // Bit b of held_mask holds bounded[b] at its bound: in rq with an inductance, mask 5 holds Rs
  // and L. The first start that converges is taken, not the best of them, even if it lies outside
  // the bounds; if none does, the last attempt is returned as not converged.
  const auto solve_face = [&](unsigned held_mask) {
    std::vector<int> free = {kRp, kC};
    for (size_t b = 0; b < bounded.size(); ++b)
      if (!(held_mask >> b & 1)) free.push_back(bounded[b]);
    std::sort(free.begin(), free.end());
    Solution best;
    for (const Start& s : starts) {
      if (!cpe && s.n != 0.9) continue;  // n plays no part in rc
      Params p = start_at(s);
      for (size_t b = 0; b < bounded.size(); ++b)
        if (held_mask >> b & 1) p[bounded[b]] = bounded[b] == kN ? 1.0 : 0.0;
      best = Solve(model, free, p);
      if (best.converged) break;
    }
    return best;
  };
  // The optimiser knows no bounds, so its free optimum counts only if it is physical. Otherwise
  // each combination of held parameters is tried, up to seven, and the physical one with the
  // smallest ssr wins.
  Solution chosen = solve_face(0);
  unsigned chosen_mask = 0;
  if (!chosen.converged || !Physical(chosen.p)) {
    bool found = false;
    for (unsigned mask = 1; mask < (1u << bounded.size()); ++mask) {
      const Solution s = solve_face(mask);
      if (!s.converged || !Physical(s.p)) continue;
      if (!found || s.ssr < chosen.ssr) {
        chosen = s;
        chosen_mask = mask;
        found = true;
      }
    }
    if (!found) chosen.converged = false;
  }

  CircuitFit fit;
  fit.model = circuit;
  fit.ceff_rule = circuit == CircuitModel::RC ? EffectiveCapacitance::Q : ceff_rule;
  fit.points = z.size();
  const Params& p = chosen.p;
  const int free_count = static_cast<int>(chosen.free.size());
  const int dof = static_cast<int>(2 * z.size()) - free_count;
  // The residuals are relative to |Z|, so chi2 is a squared relative misfit per degree of freedom:
  // 0.01 means about 10 %.
  fit.chi2 = chosen.ssr / std::max(1, dof);
  fit.rs = p[kRs];
  fit.rp = std::exp(p[kRp]);
  fit.c = std::exp(p[kC]);
  fit.n = p[kN];
  if (inductance) fit.l = p[kL];
  // Returns before any standard error or Ceff is set, so callers must look at fit.problem before
  // using those.
  if (!chosen.converged) {
    fit.problem = "the fit did not converge from any of its starts within the physical bounds";
    return fit;
  }

  // The covariance of the free parameters, from the Jacobian at the optimum
  // (columns scaled to 1 first: Rs in ohms beside logarithms).
  Functor functor{model, chosen.free, p};
  Eigen::VectorXd x(free_count);
  for (int k = 0; k < free_count; ++k) x[k] = p[chosen.free[static_cast<size_t>(k)]];
  Eigen::MatrixXd jac(functor.values(), free_count);
  functor.df(x, jac);
  const Eigen::MatrixXd jtj = jac.transpose() * jac;
  // A column of zeros makes its scale infinite; that or a singular matrix puts infinity in the
  // inverse instead of the numbers of a failed inversion.
  Eigen::VectorXd scale = jtj.diagonal().cwiseSqrt().cwiseInverse();
  const Eigen::MatrixXd scaled = scale.asDiagonal() * jtj * scale.asDiagonal();
  Eigen::Matrix<double, kCount, kCount> cov = Eigen::Matrix<double, kCount, kCount>::Zero();
  const Eigen::FullPivLU<Eigen::MatrixXd> lu(scaled);
  const bool invertible = scale.allFinite() && lu.isInvertible();
  const Eigen::MatrixXd inverse =
      invertible ? Eigen::MatrixXd(scale.asDiagonal() * lu.inverse() * scale.asDiagonal())
                 : Eigen::MatrixXd::Constant(free_count, free_count,
                                             std::numeric_limits<double>::infinity());
  // Rows and columns of held parameters stay zero, so their standard errors come out as 0.
  for (int a = 0; a < free_count; ++a)
    for (int b = 0; b < free_count; ++b)
      cov(chosen.free[static_cast<size_t>(a)], chosen.free[static_cast<size_t>(b)]) =
          inverse(a, b) * fit.chi2;
  auto sigma = [&](int k) { return std::sqrt(std::max(0.0, cov(k, k))); };
  fit.rs_stderr = sigma(kRs);
  fit.rp_stderr = fit.rp * sigma(kRp);
  fit.c_stderr = fit.c * sigma(kC);
  if (cpe) fit.n_stderr = sigma(kN);
  if (inductance) fit.l_stderr = sigma(kL);

  // What the data cannot tell: a parameter held at its bound, or one whose
  // standard error exceeds its value.
  const char* c_name = cpe ? "Q" : "C";
  for (size_t b = 0; b < bounded.size(); ++b)
    if (chosen_mask >> b & 1) {
      const int k = bounded[b];
      fit.not_determined[k == kRs  ? "Rs"
                         : k == kN ? "n"
                                   : "L"] = k == kRs  ? "at its bound 0 Ω"
                                            : k == kN ? "at its bound 1"
                                                      : "at its bound 0 H";
    }
  // `relative` is error over value; for Rp and C the error of the logarithm is already that. Held
  // parameters are passed over: they are listed above, and a held Rs would divide 0 by 0.
  const auto judge = [&](const std::string& name, int k, double relative) {
    const bool free = std::find(chosen.free.begin(), chosen.free.end(), k) != chosen.free.end();
    if (free && !(relative <= 1)) fit.not_determined[name] = ErrorPercent(relative);
  };
  judge("Rs", kRs, fit.rs_stderr / fit.rs);
  judge("Rp", kRp, sigma(kRp));
  judge(c_name, kC, sigma(kC));
  if (cpe) judge("n", kN, fit.n_stderr / fit.n);
  if (inductance) judge("L", kL, *fit.l_stderr / *fit.l);

  // The effective capacitance and its error from the gradient of ln Ceff.
  // At n = 1 the CPE is a capacitor and every rule gives Q itself.
  Params grad = Params::Zero();
  const double n = fit.n, lnq = p[kC];
  // Bit 0 is Rs in both circuits, because `bounded` begins with kRs.
  const bool rs_held = chosen_mask & 1;
  std::string ceff_undetermined;
  if (circuit == CircuitModel::RC || fit.ceff_rule == EffectiveCapacitance::Q || n == 1) {
    fit.ceff = fit.c;
    grad[kC] = 1;
  } else if (fit.ceff_rule == EffectiveCapacitance::Hsu) {
    // Q^(1/n) · Rp^((1-n)/n), in logarithms: Q = 1e-6, Rp = 1000 Ω and n = 0.5 give 1e-12 · 1000 =
    // 1e-9 F. grad holds derivatives of ln Ceff by the parameters as fitted, so Rp and Q enter by
    // their logarithms.
    fit.ceff = std::exp(lnq / n + (1 - n) / n * p[kRp]);
    grad[kRp] = (1 - n) / n;
    grad[kC] = 1 / n;
    grad[kN] = -lnq / (n * n) - p[kRp] / (n * n);
  } else if (rs_held || !(fit.rs > 0)) {
    ceff_undetermined = "Brug's rule needs Rs > 0, and Rs is at its bound 0 Ω";
  } else {
    // Q^(1/n) · g^((n-1)/n): Rs = 125 Ω and Rp = 500 Ω give g = 0.01 S, so Q = 1e-6 and n = 0.5
    // give 1e-12 · 100 = 1e-10 F. Rs is fitted directly, hence 1/Rs² in its derivative beside
    // 1/Rp.
    const double g = 1 / fit.rs + 1 / fit.rp;
    fit.ceff = std::exp(lnq / n + (n - 1) / n * std::log(g));
    grad[kRs] = (n - 1) / n * (-1 / (fit.rs * fit.rs)) / g;
    grad[kRp] = (n - 1) / n * (-1 / fit.rp) / g;
    grad[kC] = 1 / n;
    grad[kN] = -lnq / (n * n) + std::log(g) / (n * n);
  }
  if (ceff_undetermined.empty()) {
    const double relative = std::sqrt(std::max(0.0, grad.dot(cov * grad)));
    fit.ceff_stderr = fit.ceff * relative;
    if (!(fit.ceff > 0) || !std::isfinite(fit.ceff))
      ceff_undetermined = "no effective capacitance";
    else if (!(relative <= 1))
      ceff_undetermined = ErrorPercent(relative);
  }
  if (!ceff_undetermined.empty()) fit.not_determined["Ceff"] = ceff_undetermined;

  // A poor fit keeps all its numbers and only gains a problem text; a misfit over 5 % is named
  // before a low n.
  const double rms = std::sqrt(fit.chi2);
  if (rms > 0.05)
    fit.problem = "poor fit: the circuit misses the spectrum by " +
                  std::to_string(static_cast<int>(std::lround(100 * rms))) + " % (rms)";
  else if (cpe && fit.n <= 0.3)
    fit.problem = "poor fit: n = " + std::to_string(fit.n) + " is no capacitive element";
  return fit;
}

}  // namespace cv
