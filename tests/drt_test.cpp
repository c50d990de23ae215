// The distribution of relaxation times against spectra of known γ: ZARCs,
// log-normal peaks and ideal RC pairs at 71 frequencies (100 kHz to 10 mHz,
// 10 per decade) with Gaussian noise σ|Z| on Z′ and Z″, scored by medians
// over noise draws; the refusals; and the public spectra inverted.
#include "fitting/drt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "measured/spectrum.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

using Complex = std::complex<double>;

// One process of the truth: a ZARC R/(1 + (jωτ0)^n) (n = 1: an ideal RC)
// or a log-normal γ of width s in ln τ.
struct Process {
  enum Kind { Zarc, LogNormal } kind;
  double r, tau0, shape;  // shape: n, or s
};

// γ(ln τ) of the process in closed form; 0 for an ideal RC (a delta).
double Gamma(const Process& p, double ln_tau) {
  const double u = ln_tau - std::log(p.tau0);
  if (p.kind == Process::LogNormal)
    return p.r / (p.shape * std::sqrt(2 * std::numbers::pi)) *
           std::exp(-u * u / (2 * p.shape * p.shape));
  if (p.shape == 1) return 0;
  const double a = (1 - p.shape) * std::numbers::pi;
  return p.r / (2 * std::numbers::pi) * std::sin(a) / (std::cosh(p.shape * u) - std::cos(a));
}

Complex Impedance(const Process& p, double omega) {
  if (p.kind == Process::Zarc) return p.r / (1.0 + std::pow(Complex(0, omega * p.tau0), p.shape));
  // The log-normal's Z by Simpson's rule over ±10 s, far finer than its width.
  const int n = 4000;
  const double from = std::log(p.tau0) - 10 * p.shape, step = 20 * p.shape / n;
  Complex z = 0;
  for (int k = 0; k <= n; ++k) {
    const double x = from + k * step;
    const double w = k == 0 || k == n ? 1 : (k % 2 ? 4 : 2);
    z += w * Gamma(p, x) / Complex(1, omega * std::exp(x));
  }
  return z * step / 3.0;
}

struct Truth {
  const char* name;
  double sigma, r_inf;
  std::vector<Process> processes;
  bool three_decades;  // areas also against R
  bool rc;             // ideal RC: no γ to integrate
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Scores of one truth, medians over draws of the noise: per process the
// position's error (decades), the area against R and against the truth's γ
// over the same interval (fractions); R_pol against the total; the largest
// share of the area in peaks matching no process, and whether every one of
// those is marked spurious.
struct Scores {
  std::vector<double> position, against_r, against_gamma;
  double r_pol = 0, unmatched_area = 0;
  bool unmatched_marked = true, all_found = true;
};

Scores Score(const Truth& t, int draws) {
  std::vector<double> f;
  for (int k = 0; k <= 70; ++k) f.push_back(1e5 * std::pow(10.0, -k / 10.0));
  std::vector<Complex> z0;
  for (double fk : f) {
    Complex z = t.r_inf;
    for (const Process& p : t.processes) z += Impedance(p, 2 * std::numbers::pi * fk);
    z0.push_back(z);
  }
  double total = 0;
  for (const Process& p : t.processes) total += p.r;
  const size_t n = t.processes.size();
  std::vector<std::vector<double>> pos(n), ar(n), ag(n);
  std::vector<double> rpol;
  Scores s;
  std::mt19937_64 random(20261217);
  std::normal_distribution<double> normal;
  for (int draw = 0; draw < draws; ++draw) {
    std::vector<double> re, im;
    for (const Complex& z : z0) {
      re.push_back(z.real() + t.sigma * std::abs(z) * normal(random));
      im.push_back(z.imag() + t.sigma * std::abs(z) * normal(random));
    }
    const Drt d = InvertDrt(f, re, im);
    EXPECT_EQ(d.problem, "") << t.name;
    rpol.push_back(d.r_pol / total - 1);
    std::vector<bool> matched(d.peaks.size());
    for (size_t i = 0; i < n; ++i) {
      const Process& p = t.processes[i];
      size_t best = 0;
      double off = 1e9;
      for (size_t k = 0; k < d.peaks.size(); ++k) {
        const double o = std::abs(std::log10(d.peaks[k].tau / p.tau0));
        if (o < off) off = o, best = k;
      }
      if (off > 0.3) {
        s.all_found = false;
        continue;
      }
      matched[best] = true;
      const DrtPeak& peak = d.peaks[best];
      pos[i].push_back(std::log10(peak.tau / p.tau0));
      ar[i].push_back(peak.r / p.r - 1);
      if (!t.rc) {
        // The truth's γ over the peak's interval, by the trapezoid rule.
        const double a = std::log(peak.tau_from), b = std::log(peak.tau_to);
        const int steps = 20000;
        double area = 0;
        for (int k = 0; k <= steps; ++k) {
          double g = 0;
          for (const Process& q : t.processes) g += Gamma(q, a + (b - a) * k / steps);
          area += (k == 0 || k == steps ? 0.5 : 1) * g;
        }
        ag[i].push_back(peak.r / (area * (b - a) / steps) - 1);
      }
    }
    double unmatched = 0;
    for (size_t k = 0; k < d.peaks.size(); ++k) {
      if (matched[k]) continue;
      unmatched += d.peaks[k].r;
      s.unmatched_marked = s.unmatched_marked && d.peaks[k].spurious;
      if (!d.peaks[k].spurious)
        std::printf("  unmarked: draw %d tau %.3g R %.3g (of %.3g), noise %.3g, lambda %.3g\n",
                    draw, d.peaks[k].tau, d.peaks[k].r, d.r_pol, d.noise, d.lambda);
    }
    s.unmatched_area = std::max(s.unmatched_area, unmatched / d.r_pol);
  }
  s.r_pol = Median(rpol);
  for (size_t i = 0; i < n; ++i) {
    if (pos[i].size() * 2 <= static_cast<size_t>(draws)) {
      s.all_found = false;
      continue;
    }
    s.position.push_back(Median(pos[i]));
    s.against_r.push_back(Median(ar[i]));
    if (!t.rc) s.against_gamma.push_back(Median(ag[i]));
  }
  return s;
}

TEST(Drt, KnownDistributionsAreRecovered) {
  using P = Process;
  const Truth truths[] = {
      {"ZARC n 0.8", 0.01, 10, {{P::Zarc, 100, 1e-2, 0.8}}, false, false},
      {"two ZARCs a decade apart",
       0.01,
       10,
       {{P::Zarc, 100, 1e-3, 0.9}, {P::Zarc, 60, 1e-2, 0.9}},
       false,
       false},
      {"two ZARCs three decades apart",
       0.01,
       10,
       {{P::Zarc, 100, 1e-4, 0.9}, {P::Zarc, 60, 1e-1, 0.9}},
       true,
       false},
      {"two log-normal peaks",
       0.01,
       5,
       {{P::LogNormal, 50, 1e-4, 0.8}, {P::LogNormal, 80, 1e-1, 1.0}},
       true,
       false},
      {"RC pair, τ ratio 6",
       0.01,
       10,
       {{P::Zarc, 50, 1e-3, 1}, {P::Zarc, 50, 6e-3, 1}},
       false,
       true},
      {"RC pair, τ ratio 3, σ 0.1 %",
       0.001,
       10,
       {{P::Zarc, 50, 1e-3, 1}, {P::Zarc, 50, 3e-3, 1}},
       false,
       true},
  };
  for (const Truth& t : truths) {
    SCOPED_TRACE(t.name);
    const Scores s = Score(t, 15);
    ASSERT_TRUE(s.all_found);
    std::printf("%-34s R_pol %+.2f %%, unmatched %.1f %%; per peak: ", t.name, 100 * s.r_pol,
                100 * s.unmatched_area);
    for (size_t i = 0; i < s.position.size(); ++i) {
      std::printf("[%+.3f dec, R %+.2f %%", s.position[i], 100 * s.against_r[i]);
      if (!t.rc) std::printf(", γ %+.2f %%", 100 * s.against_gamma[i]);
      std::printf("] ");
    }
    std::printf("\n");
    EXPECT_LE(std::abs(s.r_pol), 0.01);
    EXPECT_TRUE(s.unmatched_marked);
    EXPECT_LT(s.unmatched_area, 0.10);
    for (size_t i = 0; i < s.position.size(); ++i) {
      EXPECT_LE(std::abs(s.position[i]), 0.05) << "peak " << i;
      if (t.three_decades || t.rc) {
        EXPECT_LE(std::abs(s.against_r[i]), 0.05) << "peak " << i;
      }
      if (!t.rc) {
        EXPECT_LE(std::abs(s.against_gamma[i]), 0.02) << "peak " << i;
      }
    }
  }
}

// Spectra of an RC pair with a series inductance, and the spectra refused.
TEST(Drt, InductanceGivenLambdaAndRefusals) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> normal;
  // With noise of 0.1 % |Z|: on exact data GCV falls without end as λ does.
  const auto spectrum = [&](int points, double decades, double l) {
    std::vector<double> f, re, im;
    for (int k = 0; k < points; ++k) {
      const double fk = 1e5 * std::pow(10.0, -decades * k / (points - 1));
      const double w = 2 * std::numbers::pi * fk;
      const Complex z =
          10.0 + 50.0 / Complex(1, w * 1e-3) + 30.0 / Complex(1, w * 1e-1) + Complex(0, w * l);
      f.push_back(fk);
      re.push_back(z.real() + 1e-3 * std::abs(z) * normal(random));
      im.push_back(z.imag() + 1e-3 * std::abs(z) * normal(random));
    }
    return std::array<std::vector<double>, 3>{f, re, im};
  };
  {
    const auto [f, re, im] = spectrum(71, 7, 2e-6);
    const Drt d = InvertDrt(f, re, im);
    EXPECT_EQ(d.problem, "");
    ASSERT_TRUE(d.inductance.has_value());
    EXPECT_NEAR(*d.inductance, 2e-6, 0.05e-6);
    EXPECT_NEAR(d.r_inf, 10, 0.2);
    EXPECT_NEAR(d.r_pol, 80, 0.8);
    // The fitted spectrum is the model's Z at the data's frequencies.
    ASSERT_EQ(d.z_real.size(), f.size());
    EXPECT_NEAR(d.z_imag[0], im[0], 0.01 * std::abs(Complex(re[0], im[0])));
    ASSERT_GE(d.peaks.size(), 2u);
    double fractions = 0;
    for (const DrtPeak& p : d.peaks) fractions += p.area_fraction;
    EXPECT_NEAR(fractions, 1, 1e-12);
    EXPECT_EQ(d.peaks.front().f, 1 / (2 * std::numbers::pi * d.peaks.front().tau));

    const Drt given = InvertDrt(f, re, im, 1e-3);
    EXPECT_EQ(given.lambda, 1e-3);
    EXPECT_EQ(given.lambda_rule, "given");
    EXPECT_FALSE(InvertDrt(f, re, std::vector<double>(im.size(), -1.0)).inductance);
  }
  const struct {
    int points;
    double decades;
    std::optional<double> lambda;
    const char* why;
  } refused[] = {
      {9, 7, {}, "a DRT needs 10 usable frequencies or more, not 9"},
      {40, 1.9, {}, "a DRT needs a band of two decades or more, not 1.9"},
      {40, 7, 0.0, "λ is a positive number"},
      {40, 7, -1.0, "λ is a positive number"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.why);
    const auto [f, re, im] = spectrum(r.points, r.decades, 0);
    try {
      InvertDrt(f, re, im, r.lambda);
      ADD_FAILURE() << "not refused";
    } catch (const EFitError& e) {
      EXPECT_EQ(e.Message().rfind(r.why, 0), 0u) << e.Message();
    }
  }
  const std::vector<double> three{1, 2, 3}, two{1, 2};
  EXPECT_THROW(InvertDrt(three, three, two), EFitError);
}

const std::string kSpectra = CVPLOT_PUBLIC_SPECTRA;

// Every public spectrum of ten frequencies over two decades or more is
// inverted; the others are refused with the reason. The peaks are printed.
TEST(Drt, PublicSpectra) {
  struct stat st {};
  if (::stat(kSpectra.c_str(), &st) != 0)
    GTEST_SKIP() << "no " << kSpectra << " beside the project";
  const char* files[] = {
      "eis-impedancepy/exampleDataGamry.DTA",
      "eis-impedancepy/exampleDataCHInstruments.txt",
      "eis-impedancepy/exampleDataZPlot.z",
      "eis-impedancepy/exampleDataAutolab.txt",
      "eis-nomad/EISPOT.DTA",
      "eis-nomad/02_peis_ocv.ism",
      "eis-nomad/PEIS_nesd.mpr",
      "eis-zahner-diode/000_mvdc.ism",
      "eis-zahner-diode/rc-data.ism",
      "eis-palmsens/eis_5freq.pssession",
      "eis-pyeis/ex1.mpt",
      "eis-datalab-palmsens/palmsens_EIS.csv",
      "eis-ez-mott-schottky/EIS CFO pH14 light.mpt",
  };
  size_t inverted = 0, refused = 0;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    for (const Spectrum& s : ReadSpectra(kSpectra + "/" + file)) {
      if (s.index > 2) break;  // the first two of a series
      const auto [lo, hi] = std::minmax_element(s.frequency.begin(), s.frequency.end());
      const bool enough = s.frequency.size() >= 10 && *hi / *lo >= 100;
      try {
        const Drt d = InvertDrt(s.frequency, s.z_real, s.z_imag);
        EXPECT_TRUE(enough);
        // A blocking electrode's series capacitance lies beyond any τ of the
        // grid; GCV then chases it to the smallest λ, and says so.
        if (!d.problem.empty()) {
          EXPECT_EQ(d.problem.rfind("the λ search found no minimum", 0), 0u) << d.problem;
          std::printf("%s #%zu: %s\n", file, s.index, d.problem.c_str());
        }
        EXPECT_GE(d.r_inf, 0);
        EXPECT_TRUE(std::isfinite(d.r_pol) && std::isfinite(d.noise));
        double sum = 0;
        for (const DrtPeak& p : d.peaks) sum += p.r;
        EXPECT_NEAR(sum, d.r_pol, 1e-9 * d.r_pol);
        ++inverted;
        std::printf("%s #%zu: R_inf %.4g, R_pol %.4g, lambda %.3g, noise %.3g%s\n", file, s.index,
                    d.r_inf, d.r_pol, d.lambda, d.noise, d.inductance ? ", L" : "");
        for (const DrtPeak& p : d.peaks)
          std::printf("    tau %.3g s (f %.3g Hz) R %.4g (%.1f %%)%s\n", p.tau, p.f, p.r,
                      100 * p.area_fraction, p.spurious ? " spurious" : "");
      } catch (const EFitError& e) {
        EXPECT_FALSE(enough) << e.Message();
        ++refused;
      }
    }
  }
  EXPECT_GE(inverted, 10u);
  EXPECT_GE(refused, 1u);  // the PalmSens file's 5 frequencies
}

}  // namespace
}  // namespace cv
