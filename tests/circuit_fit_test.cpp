// Circuit fits of spectra made from the circuits themselves: the parameters
// come back, the effective capacitance by each rule, and the refusals.
#include "fitting/circuit_fit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "fitting/spectra_curves.h"
#include "measured/spectrum.h"
#include "report/spectrum_report.h"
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

// Spectra whose best unconstrained fit is unphysical (Rs < 0, n > 1, as an
// instrument's offset or a little inductance makes them), and one whose Rp
// lies far beyond the measured range, with 0.2 % noise: what the data cannot
// tell is named, never given as a value, and C_eff is kept only where it does
// not rest on it.
TEST(FitCircuit, WhatTheDataCannotTellIsNotDetermined) {
  using Names = std::map<std::string, std::string>;
  struct {
    const char* name;
    double rs, rp, q, n;
    EffectiveCapacitance rule;
    Names not_determined;  // "" for a reason: any standard error above 100 %
  } cases[] = {
      {"Rs < 0 and n > 1 wanted: both at their bounds, C_eff = Q",
       -2,
       1e3,
       1e-7,
       1.02,
       EffectiveCapacitance::Brug,
       {{"Rs", "at its bound 0 Ω"}, {"n", "at its bound 1"}}},
      {"Rs < 0 under a CPE: Brug's rule cannot be had",
       -1,
       1e3,
       1e-7,
       0.9,
       EffectiveCapacitance::Brug,
       {{"Rs", "at its bound 0 Ω"},
        {"Ceff", "Brug's rule needs Rs > 0, and Rs is at its bound 0 Ω"}}},
      {"Rs < 0 under a CPE: Hsu's rule can",
       -1,
       1e3,
       1e-7,
       0.9,
       EffectiveCapacitance::Hsu,
       {{"Rs", "at its bound 0 Ω"}}},
      {"a blocking electrode: Rp beyond the range",
       20,
       1e13,
       1e-6,
       0.95,
       EffectiveCapacitance::Brug,
       {{"Rp", ""}}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const Spectrum s = Make(t.rs, t.rp, t.q, t.n, 0, 0.002);
    const CircuitFit fit = FitCircuit(s.f, s.re, s.im, CircuitModel::RQ, t.rule);
    EXPECT_EQ(fit.problem, "");
    ASSERT_EQ(fit.not_determined.size(), t.not_determined.size());
    for (const auto& [name, why] : t.not_determined) {
      ASSERT_TRUE(fit.not_determined.count(name)) << name;
      if (*why.c_str())
        EXPECT_EQ(fit.not_determined.at(name), why);
      else
        EXPECT_EQ(fit.not_determined.at(name).rfind("standard error ", 0), 0u);
    }
    EXPECT_GE(fit.rs, 0);
    EXPECT_LE(fit.n, 1);
    // Never a value: null in JSON, words in the text.
    const auto json = nlohmann::json::parse(SpectrumJsonLine(cv::Spectrum{}, &fit));
    for (const auto& [name, why] : t.not_determined) {
      EXPECT_TRUE(json[name].is_null()) << name;
      EXPECT_EQ(json["not_determined"][name], fit.not_determined.at(name));
      EXPECT_NE(CircuitText(fit).find(
                    name + (name == "Ceff" ? " (" + std::string(CeffName(t.rule)) + ")" : "") +
                    " not determined ("),
                std::string::npos)
          << CircuitText(fit);
    }
    if (fit.Determined("Ceff")) {
      EXPECT_GT(json["Ceff"].get<double>(), 0);
      EXPECT_LT(fit.ceff_stderr, fit.ceff);
    }
  }
  // At n = 1 every rule's C_eff is Q; beside an Rp the data cannot tell,
  // Brug's is the CPE's with Rs alone.
  const Spectrum ideal = Make(-2, 1e3, 1e-7, 1.02, 0, 0.002);
  const CircuitFit at_one = FitCircuit(ideal.f, ideal.re, ideal.im, CircuitModel::RQ);
  EXPECT_EQ(at_one.ceff, at_one.c);
  const Spectrum blocking = Make(20, 1e13, 1e-6, 0.95, 0, 0.002);
  const CircuitFit open = FitCircuit(blocking.f, blocking.re, blocking.im, CircuitModel::RQ);
  EXPECT_NEAR(open.ceff / (std::pow(1e-6, 1 / 0.95) * std::pow(1 / 20.0, (0.95 - 1) / 0.95)), 1,
              0.02);
}

// A spectrum whose C_eff cannot be told is left out of the C_eff curve with a
// note; the others stay.
TEST(FitCircuit, ACeffNotDeterminedIsLeftOutOfMottSchottky) {
  std::vector<cv::Spectrum> spectra;
  for (int k = 0; k < 3; ++k) {
    const Spectrum m = Make(k == 1 ? -1 : 20, 1e3, 1e-7 * (1 + 0.1 * k), 0.9, 0, 0.002);
    cv::Spectrum s;
    s.file = "E.txt";
    s.index = static_cast<size_t>(k + 1);
    s.potential = 0.1 * (k + 1);
    s.frequency.assign(m.f.begin(), m.f.end());
    s.z_real.assign(m.re.begin(), m.re.end());
    s.z_imag.assign(m.im.begin(), m.im.end());
    spectra.push_back(s);
  }
  SpectraToCurves how;
  how.circuit = CircuitModel::RQ;
  const auto curves = CurvesFromSpectra(spectra, "E.txt", how);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].voltage, (Values{0.1, 0.30000000000000004}));
  ASSERT_EQ(curves[0].notes.size(), 1u);
  EXPECT_EQ(curves[0].notes[0],
            "E.txt spectrum 2 at 0.2 V left out: C_eff not determined (Brug's rule needs Rs > 0, "
            "and Rs is at its bound 0 Ω)");
}

// The public diode's spectra at three forward biases against the circuit
// its vendor fitted (R‖C with a series L, Zahner-Analysis-Python's example
// fit_result.json): R 8622.1, 357.64, 7.4761 Ω; C 3.4618, 3.5321, 2.9077 nF
// (the last ± 37 %). Rs and n sit at their bounds where the vendor's circuit
// holds; at the highest bias the spectrum ends a decade below the time
// constant, n comes out below 1 and Brug's C_eff, needing Rs, cannot be had.
TEST(FitCircuit, ThePublicDiodeBesideItsVendorsFit) {
  const std::string dir = std::string(CVPLOT_PUBLIC_SPECTRA) + "/eis-zahner-diode/";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) GTEST_SKIP() << "no " << dir << " beside the project";
  struct {
    const char* file;
    double r, c;  // the vendor's; c 0: C_eff not determined here
  } cases[] = {
      {"000_mvdc.ism", 8622.126, 3.4618366e-9},
      {"100_mvdc.ism", 357.63597, 3.5320845e-9},
      {"200_mvdc.ism", 7.4760725, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.file);
    const cv::Spectrum s = ReadSpectra(dir + t.file).at(0);
    const CircuitFit fit = FitCircuit(s.frequency, s.z_real, s.z_imag, CircuitModel::RQ);
    EXPECT_EQ(fit.problem, "");
    EXPECT_EQ(fit.not_determined.at("Rs"), "at its bound 0 Ω");
    EXPECT_NEAR(fit.rp / t.r, 1, 0.002);
    if (t.c > 0) {
      EXPECT_NEAR(fit.ceff / t.c, 1, 0.003);
    } else {
      EXPECT_FALSE(fit.Determined("Ceff"));
    }
  }
  // PalmSens's 41 frequencies of a dummy cell: its Rp lies beyond them.
  const std::string palmsens =
      std::string(CVPLOT_PUBLIC_SPECTRA) + "/eis-datalab-palmsens/palmsens_EIS.csv";
  const cv::Spectrum p = ReadSpectra(palmsens).at(0);
  const CircuitFit fit = FitCircuit(p.frequency, p.z_real, p.z_imag, CircuitModel::RQ);
  EXPECT_FALSE(fit.Determined("Rp"));
  EXPECT_TRUE(fit.Determined("Ceff"));
}

}  // namespace
}  // namespace cv
