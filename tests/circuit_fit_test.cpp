// Circuit fits of spectra made from the circuits themselves: the parameters
// come back, the effective capacitance by each rule, and the refusals.
#include "fitting/circuit_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "runtime/exceptions.h"

namespace cv {
namespace {

struct Spectrum {
  std::vector<double> f, re, im;
};

// Rs + jωL + Rp/(1 + Rp Q (jω)^n), 43 frequencies from 100 kHz down to 0.1 Hz,
// with relative Gaussian noise on Z.
Spectrum Make(double rs, double rp, double q, double n, double l = 0, double noise = 0,
              int points = 43) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> gauss(0, noise);
  Spectrum s;
  for (int i = 0; i < points; ++i) {
    const double f = 1e5 * std::pow(10.0, -6.0 * i / (points - 1));
    const double w = 2 * M_PI * f;
    const std::complex<double> jwn = std::polar(std::pow(w, n), M_PI * n / 2);
    std::complex<double> z = rs + std::complex<double>(0, w * l) + rp / (1.0 + rp * q * jwn);
    if (noise > 0) z *= 1 + gauss(rng);
    s.f.push_back(f);
    s.re.push_back(z.real());
    s.im.push_back(z.imag());
  }
  return s;
}

TEST(FitCircuit, ParametersComeBack) {
  struct {
    const char* name;
    CircuitModel model;
    double rs, rp, q, n, l;
  } cases[] = {
      {"rc", CircuitModel::RC, 20, 5e4, 2e-6, 1, 0},
      {"rq, n = 0.92", CircuitModel::RQ, 20, 5e4, 2e-6, 0.92, 0},
      {"rq, n = 0.75, wide time constant", CircuitModel::RQ, 5, 1e6, 3e-8, 0.75, 0},
      {"rq with a cable's inductance", CircuitModel::RQ, 20, 5e4, 2e-6, 0.9, 2e-5},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const Spectrum s = Make(t.rs, t.rp, t.q, t.n, t.l);
    const CircuitFit fit = FitCircuit(s.f, s.re, s.im, t.model);
    EXPECT_EQ(fit.problem, "");
    EXPECT_NEAR(fit.rs, t.rs, 1e-6 * t.rs);
    EXPECT_NEAR(fit.rp, t.rp, 1e-6 * t.rp);
    EXPECT_NEAR(fit.c, t.q, 1e-6 * t.q);
    EXPECT_NEAR(fit.n, t.n, 1e-6);
    EXPECT_EQ(fit.l.has_value(), t.l > 0);
    if (t.l > 0) {
      EXPECT_NEAR(*fit.l, t.l, 1e-6 * t.l);
    }
    EXPECT_LT(fit.chi2, 1e-20);
  }
}

TEST(FitCircuit, EffectiveCapacitanceByEachRule) {
  const double rs = 20, rp = 5e4, q = 2e-6, n = 0.8;
  const Spectrum s = Make(rs, rp, q, n);
  struct {
    EffectiveCapacitance rule;
    double want;
  } cases[] = {
      {EffectiveCapacitance::Brug, std::pow(q, 1 / n) * std::pow(1 / rs + 1 / rp, (n - 1) / n)},
      {EffectiveCapacitance::Hsu, std::pow(q, 1 / n) * std::pow(rp, (1 - n) / n)},
      {EffectiveCapacitance::Q, q},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(CeffName(t.rule));
    const CircuitFit fit = FitCircuit(s.f, s.re, s.im, CircuitModel::RQ, t.rule);
    EXPECT_NEAR(fit.ceff, t.want, 1e-6 * t.want);
    EXPECT_EQ(fit.ceff_rule, t.rule);
  }
}

TEST(FitCircuit, StandardErrorsMatchTheScatterOfNoisyFits) {
  // 0.5 % noise: the stated errors against the spread of 40 fits.
  std::vector<double> ns, ceffs;
  double n_err = 0, ceff_err = 0;
  for (int seed = 0; seed < 40; ++seed) {
    std::mt19937_64 rng(static_cast<uint64_t>(seed));
    std::normal_distribution<double> gauss(0, 0.005);
    Spectrum s = Make(20, 5e4, 2e-6, 0.9);
    for (size_t i = 0; i < s.f.size(); ++i) {
      const double k = 1 + gauss(rng);
      s.re[i] *= k;
      s.im[i] *= 1 + gauss(rng);
    }
    const CircuitFit fit = FitCircuit(s.f, s.re, s.im, CircuitModel::RQ);
    ASSERT_EQ(fit.problem, "");
    ns.push_back(fit.n);
    ceffs.push_back(fit.ceff);
    n_err += fit.n_stderr / 40;
    ceff_err += fit.ceff_stderr / 40;
  }
  auto spread = [](const std::vector<double>& x) {
    double m = 0, v = 0;
    for (double a : x) m += a / x.size();
    for (double a : x) v += (a - m) * (a - m) / (x.size() - 1);
    return std::sqrt(v);
  };
  EXPECT_NEAR(n_err / spread(ns), 1, 0.35);
  EXPECT_NEAR(ceff_err / spread(ceffs), 1, 0.35);
}

TEST(FitCircuit, RefusalsAndPoorFits) {
  const Spectrum few = Make(20, 5e4, 2e-6, 0.9, 0, 0, 4);
  try {
    FitCircuit(few.f, few.re, few.im, CircuitModel::RQ);
    ADD_FAILURE();
  } catch (const EFitError& e) {
    EXPECT_EQ(e.Message(), "a circuit needs 5 frequencies or more, not 4");
  }
  Spectrum coil;  // an inductor: Z'' > 0 everywhere
  for (int i = 0; i < 10; ++i) {
    coil.f.push_back(10.0 * (i + 1));
    coil.re.push_back(1);
    coil.im.push_back(2 * M_PI * 10.0 * (i + 1) * 1e-3);
  }
  try {
    FitCircuit(coil.f, coil.re, coil.im, CircuitModel::RC);
    ADD_FAILURE();
  } catch (const EFitError& e) {
    EXPECT_EQ(e.Message(), "no point of the spectrum is capacitive (Z'' < 0 nowhere)");
  }
  // Two time constants are no one RC: the fit says it misses.
  Spectrum two = Make(20, 5e4, 2e-6, 1);
  const Spectrum other = Make(0, 1e3, 1e-9, 1);
  for (size_t i = 0; i < two.f.size(); ++i) {
    two.re[i] += other.re[i] * 30;
    two.im[i] += other.im[i] * 30;
  }
  const CircuitFit fit = FitCircuit(two.f, two.re, two.im, CircuitModel::RC);
  EXPECT_EQ(fit.problem.rfind("poor fit: the circuit misses the spectrum by", 0), 0u)
      << fit.problem;
}

}  // namespace
}  // namespace cv
