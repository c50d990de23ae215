#include "fitting/circuit_fit.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "runtime/exceptions.h"

namespace cv {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// The parameters as fitted: Rs, ln Rp, ln C (or ln Q), then n for rq, then
// L where the spectrum shows one. Logarithms keep Rp and C positive.
struct Layout {
  bool cpe = false, inductance = false;
  int Count() const { return 3 + cpe + inductance; }
  int N() const { return 3; }
  int L() const { return 3 + cpe; }
};

struct Model {
  const std::vector<double>& omega;
  const std::vector<Complex>& z;
  Layout layout;

  Complex At(const Eigen::VectorXd& x, size_t i, Complex* d = nullptr) const {
    const double w = omega[i];
    const double rs = x[0], rp = std::exp(x[1]), q = std::exp(x[2]);
    const double n = layout.cpe ? x[layout.N()] : 1.0;
    const Complex jw(0, w);
    // (jω)^n = ω^n e^{jπn/2}
    const Complex jwn = layout.cpe ? std::polar(std::pow(w, n), kPi * n / 2) : jw;
    const Complex y = q * jwn;
    const Complex den = 1.0 + rp * y;
    Complex zz = rs + rp / den;
    if (layout.inductance) zz += jw * x[layout.L()];
    if (d) {
      d[0] = 1;
      d[1] = rp / (den * den);
      d[2] = -rp * rp * y / (den * den);
      if (layout.cpe) d[layout.N()] = -rp * rp * y * Complex(std::log(w), kPi / 2) / (den * den);
      if (layout.inductance) d[layout.L()] = jw;
    }
    return zz;
  }
};

// Eigen's functor: 2N weighted residuals (real and imaginary parts of
// (Z_fit - Z)/|Z|) and their Jacobian.
struct Functor {
  using Scalar = double;
  using InputType = Eigen::VectorXd;
  using ValueType = Eigen::VectorXd;
  using JacobianType = Eigen::MatrixXd;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
  const Model& model;
  int inputs() const { return model.layout.Count(); }
  int values() const { return static_cast<int>(2 * model.z.size()); }
  int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& r) const {
    for (size_t i = 0; i < model.z.size(); ++i) {
      const Complex e = (model.At(x, i) - model.z[i]) / std::abs(model.z[i]);
      r[static_cast<Eigen::Index>(2 * i)] = e.real();
      r[static_cast<Eigen::Index>(2 * i + 1)] = e.imag();
    }
    return 0;
  }
  int df(const Eigen::VectorXd& x, Eigen::MatrixXd& jac) const {
    Complex d[5];
    for (size_t i = 0; i < model.z.size(); ++i) {
      model.At(x, i, d);
      const double scale = 1 / std::abs(model.z[i]);
      for (int k = 0; k < inputs(); ++k) {
        jac(static_cast<Eigen::Index>(2 * i), k) = d[k].real() * scale;
        jac(static_cast<Eigen::Index>(2 * i + 1), k) = d[k].imag() * scale;
      }
    }
    return 0;
  }
};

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
  if (count < 5)
    throw EFitError("a circuit needs 5 frequencies or more, not " + std::to_string(count));
  std::vector<double> omega;
  std::vector<Complex> z;
  size_t capacitive = 0, highest = 0, lowest = 0, peak = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!(f[i] > 0) || !std::isfinite(re[i]) || !std::isfinite(im[i]) ||
        !(std::abs(Complex(re[i], im[i])) > 0))
      continue;
    omega.push_back(2 * kPi * f[i]);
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
  if (capacitive == 0)
    throw EFitError("no point of the spectrum is capacitive (Z'' < 0 nowhere)");

  // Start values from the spectrum itself: Rs the real part at the highest
  // frequency, Rp the rest of the largest real part, the time constant from
  // the frequency of the largest -Z''.
  Layout layout;
  layout.cpe = circuit == CircuitModel::RQ;
  layout.inductance = z[highest].imag() > 0;
  double rs0 = std::max(0.0, z[highest].real());
  double max_re = 0;
  for (const Complex& v : z) max_re = std::max(max_re, v.real());
  double rp0 = max_re - rs0;
  if (!(rp0 > 0)) rp0 = std::max(std::abs(z[lowest]), 1e-12);
  const double n0 = layout.cpe ? 0.9 : 1.0;
  const double c0 = 1 / (rp0 * std::pow(omega[peak], n0));
  Eigen::VectorXd x(layout.Count());
  x[0] = rs0;
  x[1] = std::log(rp0);
  x[2] = std::log(c0);
  if (layout.cpe) x[layout.N()] = n0;
  if (layout.inductance) x[layout.L()] = std::max(0.0, z[highest].imag() / omega[highest]);

  const Model model{omega, z, layout};
  Functor functor{model};
  Eigen::LevenbergMarquardt<Functor> lm(functor);
  lm.parameters.maxfev = 400 * (layout.Count() + 1);
  lm.parameters.xtol = 1e-12;
  lm.parameters.ftol = 1e-12;
  const auto status = lm.minimize(x);

  CircuitFit fit;
  fit.model = circuit;
  fit.ceff_rule = circuit == CircuitModel::RC ? EffectiveCapacitance::Q : ceff_rule;
  fit.points = z.size();
  Eigen::VectorXd r(functor.values());
  functor(x, r);
  const int dof = functor.values() - layout.Count();
  fit.chi2 = r.squaredNorm() / std::max(1, dof);
  Eigen::MatrixXd jac(functor.values(), layout.Count());
  functor.df(x, jac);
  const Eigen::MatrixXd jtj = jac.transpose() * jac;
  Eigen::MatrixXd cov = jtj.ldlt().solve(Eigen::MatrixXd::Identity(layout.Count(), layout.Count()));
  cov *= fit.chi2;

  fit.rs = x[0];
  fit.rp = std::exp(x[1]);
  fit.c = std::exp(x[2]);
  fit.n = layout.cpe ? x[layout.N()] : 1.0;
  auto sigma = [&](int k) { return std::sqrt(std::max(0.0, cov(k, k))); };
  fit.rs_stderr = sigma(0);
  fit.rp_stderr = fit.rp * sigma(1);
  fit.c_stderr = fit.c * sigma(2);
  if (layout.cpe) fit.n_stderr = sigma(layout.N());
  if (layout.inductance) {
    fit.l = x[layout.L()];
    fit.l_stderr = sigma(layout.L());
  }

  // The effective capacitance and its error from the gradient of ln Ceff.
  Eigen::VectorXd grad = Eigen::VectorXd::Zero(layout.Count());
  const double n = fit.n, lnq = x[2];
  if (circuit == CircuitModel::RC || fit.ceff_rule == EffectiveCapacitance::Q) {
    fit.ceff = fit.c;
    grad[2] = 1;
  } else if (fit.ceff_rule == EffectiveCapacitance::Hsu) {
    fit.ceff = std::exp(lnq / n + (1 - n) / n * x[1]);
    grad[1] = (1 - n) / n;
    grad[2] = 1 / n;
    grad[layout.N()] = -lnq / (n * n) - x[1] / (n * n);
  } else {
    if (!(fit.rs > 0)) {
      fit.problem = "Brug's effective capacitance needs Rs > 0, and the fit gives " +
                    std::to_string(fit.rs) + " Ω";
    } else {
      const double g = 1 / fit.rs + 1 / fit.rp;
      fit.ceff = std::exp(lnq / n + (n - 1) / n * std::log(g));
      grad[0] = (n - 1) / n * (-1 / (fit.rs * fit.rs)) / g;
      grad[1] = (n - 1) / n * (-1 / fit.rp) / g;
      grad[2] = 1 / n;
      grad[layout.N()] = -lnq / (n * n) + std::log(g) / (n * n);
    }
  }
  fit.ceff_stderr = fit.ceff * std::sqrt(std::max(0.0, grad.dot(cov * grad)));

  const double rms = std::sqrt(fit.chi2);
  if (status == Eigen::LevenbergMarquardtSpace::TooManyFunctionEvaluation ||
      status == Eigen::LevenbergMarquardtSpace::ImproperInputParameters ||
      !x.allFinite() || !std::isfinite(fit.chi2))
    fit.problem = "the fit did not converge";
  else if (rms > 0.05)
    fit.problem = "poor fit: the circuit misses the spectrum by " +
                  std::to_string(static_cast<int>(std::lround(100 * rms))) + " % (rms)";
  else if (layout.cpe && (fit.n <= 0.3 || fit.n > 1.05))
    fit.problem = "poor fit: n = " + std::to_string(fit.n) + " is no capacitive element";
  else if (!(fit.ceff > 0) || !std::isfinite(fit.ceff))
    if (fit.problem.empty()) fit.problem = "no effective capacitance";
  return fit;
}

}  // namespace cv
