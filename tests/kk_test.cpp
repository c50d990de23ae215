// The Kramers-Kronig test on spectra made here from their formulas: circuits
// that obey the relations must pass at any noise, an electrode that drifts
// or answers before it is asked must fail, and the noise must be read from
// the residuals alone. Then the public exports, and the faults of input.
#include "fitting/kk_test.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "measured/spectrum.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

using Complex = std::complex<double>;
using Impedance = std::function<Complex(double f, double t)>;  // f in Hz, t in [0, 1] of the sweep

Complex Cpe(double f, double rp = 1e5) {
  const double w = 2 * std::numbers::pi * f, n = 0.92;
  return 20.0 + rp / (1.0 + rp * 1e-6 * std::polar(std::pow(w, n), std::numbers::pi * n / 2));
}
Complex Rc(double f, double) {
  return 20.0 + 1e4 / Complex(1, 2 * std::numbers::pi * f * 1e4 * 1e-6);
}
// Rs-(Cdl ‖ (Rct + W)), an infinite Warburg W = σ (1 − j)/√ω.
Complex Randles(double f, double) {
  const double w = 2 * std::numbers::pi * f;
  const Complex warburg = 150.0 * Complex(1, -1) / std::sqrt(w);
  return 20.0 + 1.0 / (Complex(0, w * 2e-5) + 1.0 / (1e3 + warburg));
}
Complex Zarc(double w, double r, double tau, double n) {
  return r / (1.0 + std::polar(std::pow(w * tau, n), std::numbers::pi * n / 2));
}
Complex TwoZarcs(double f, double) {
  const double w = 2 * std::numbers::pi * f;
  return 20.0 + Zarc(w, 1e3, 1e-4, 0.8) + Zarc(w, 5e3, 0.1, 0.7);
}
Complex SevenRc(double f, double) {
  const double r[] = {100, 300, 1e3, 2e3, 500, 3e3, 1e4};
  Complex z = 10;
  for (int k = 0; k < 7; ++k)
    z += r[k] / Complex(1, 2 * std::numbers::pi * f * std::pow(10.0, k - 5));
  return z;
}
Impedance Drift(double fraction) {
  return [fraction](double f, double t) { return Cpe(f, 1e5 * (1 + fraction * t)); };
}
// The CPE electrode with j·Im[a Rp/(1 + jωτ)], τ 10 ms, added: a response
// with no real part to match.
Impedance NonCausal(double a) {
  return [a](double f, double) {
    return Cpe(f) + Complex(0, (a * 1e5 / Complex(1, 2 * std::numbers::pi * f * 1e-2)).imag());
  };
}

// 71 frequencies from 100 kHz down to 10 mHz, 10 per decade.
std::vector<double> Frequencies() {
  std::vector<double> f;
  for (int i = 0; i <= 70; ++i) f.push_back(1e5 * std::pow(10.0, -i / 10.0));
  return f;
}

// Where each point falls in the sweep (0 to 1), each lasting max(3/f, 1 s).
std::vector<double> SweepTimes(const std::vector<double>& f) {
  std::vector<double> t;
  double total = 0;
  for (double x : f) total += std::max(3 / x, 1.0);
  double elapsed = 0;
  for (double x : f) {
    const double d = std::max(3 / x, 1.0);
    t.push_back((elapsed + d / 2) / total);
    elapsed += d;
  }
  return t;
}

// Gaussian draws by Box-Muller from a 64-bit generator, the same on every system.
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed) {}
  double Next() {
    if (spare_) {
      spare_ = false;
      return kept_;
    }
    const double u = Uniform(), v = Uniform();
    const double r = std::sqrt(-2 * std::log(u));
    kept_ = r * std::sin(2 * std::numbers::pi * v);
    spare_ = true;
    return r * std::cos(2 * std::numbers::pi * v);
  }

 private:
  double Uniform() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (double((state_ >> 11) + 1)) / 9007199254740993.0;
  }
  uint64_t state_;
  bool spare_ = false;
  double kept_ = 0;
};

// The seed of the draws; KK_SEED draws afresh.
uint64_t Seed() {
  const char* s = std::getenv("KK_SEED");
  return s ? std::strtoull(s, nullptr, 10) : 20141029;
}

struct Spectrum3 {
  std::vector<double> f, re, im;
};

Spectrum3 Draw(const Impedance& z, double sigma, Noise& noise) {
  Spectrum3 s;
  s.f = Frequencies();
  const std::vector<double> t = SweepTimes(s.f);
  for (size_t i = 0; i < s.f.size(); ++i) {
    const Complex v = z(s.f[i], t[i]);
    const double scale = sigma * std::abs(v);
    s.re.push_back(v.real() + scale * noise.Next());
    s.im.push_back(v.imag() + scale * noise.Next());
  }
  return s;
}

TEST(KramersKronig, VerdictRatesOverNoiseDraws) {
  struct Case {
    const char* name;
    Impedance z;
    bool compliant;
  } cases[] = {
      {"RC", Rc, true},
      {"CPE electrode", [](double f, double) { return Cpe(f); }, true},
      {"Randles with Warburg", Randles, true},
      {"two ZARCs", TwoZarcs, true},
      {"7 RC elements", SevenRc, true},
      {"Rp drifts 5 %", Drift(0.05), false},
      {"Rp drifts 20 %", Drift(0.20), false},
      {"non-causal 1 %", NonCausal(0.01), false},
      {"non-causal 5 %", NonCausal(0.05), false},
  };
  Noise noise(Seed());
  constexpr int kDraws = 100;
  for (const Case& c : cases) {
    const std::vector<double> sigmas =
        c.compliant ? std::vector<double>{0, 1e-3, 1e-2} : std::vector<double>{0, 1e-3};
    for (double sigma : sigmas) {
      SCOPED_TRACE(std::string(c.name) + " at σ " + std::to_string(sigma));
      const int draws = sigma == 0 ? 1 : kDraws;
      int agree = 0, noise_within = 0;
      double worst_noise = 0;  // the largest |noise/σ − 1|, for the record
      for (int d = 0; d < draws; ++d) {
        const Spectrum3 s = Draw(c.z, sigma, noise);
        const KkTest t = TestKramersKronig(s.f, s.re, s.im);
        ASSERT_TRUE(t.valid.has_value()) << t.why;
        EXPECT_EQ(t.why.empty(), *t.valid);
        EXPECT_GE(t.m, 25);  // 3.5 per decade over 7 decades
        agree += *t.valid == c.compliant;
        if (sigma > 0) {
          noise_within += std::abs(t.noise / sigma - 1) <= 0.3;
          worst_noise = std::max(worst_noise, std::abs(t.noise / sigma - 1));
        }
      }
      EXPECT_GE(agree, 0.95 * draws);
      // The noise, read from the residuals alone, within 30 % of σ.
      if (sigma > 0 && c.compliant) {
        EXPECT_GE(noise_within, 0.95 * draws);
      }
      std::printf("    %-22s σ %-6g %3d of %3d judged right; noise within 30 %%: %d, worst %.2f\n",
                  c.name, sigma, agree, draws, noise_within, worst_noise);
    }
  }
}

TEST(KramersKronig, ResidualsOfExactCircuitsAreTiny) {
  // Without noise the elements meet any circuit that obeys the relations,
  // closest where it has one time constant.
  struct {
    const char* name;
    Impedance z;
    double largest;
  } cases[] = {
      {"RC", Rc, 1e-5},
      {"CPE electrode", [](double f, double) { return Cpe(f); }, 1e-4},
      {"two ZARCs", TwoZarcs, 1e-3},
      {"Randles with Warburg", Randles, 5e-3},
  };
  Noise none(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Spectrum3 s = Draw(c.z, 0, none);
    const KkTest t = TestKramersKronig(s.f, s.re, s.im);
    EXPECT_LT(t.residual_max, c.largest);
    EXPECT_LE(t.residual_rms, t.residual_max);
    EXPECT_NEAR(t.chi2, 2 * 71 * t.residual_rms * t.residual_rms, 1e-12 * (1 + t.chi2));

    EXPECT_FALSE(t.inductance.has_value());
  }
}

TEST(KramersKronig, InductanceWhereTheHighFrequenciesShowOne) {
  Noise none(1);
  const double l = 2e-5;  // H: 12.6 Ω at 100 kHz, above the CPE's −Z''
  const Spectrum3 plain = Draw([](double f, double) { return Cpe(f); }, 0, none);
  Spectrum3 s = plain;
  for (size_t i = 0; i < s.f.size(); ++i) s.im[i] += 2 * std::numbers::pi * s.f[i] * l;
  ASSERT_GT(s.im.front(), 0);
  const KkTest t = TestKramersKronig(s.f, s.re, s.im);
  ASSERT_TRUE(t.inductance.has_value());
  EXPECT_NEAR(*t.inductance / l, 1, 1e-2);
  EXPECT_EQ(t.valid, true) << t.why;
}

TEST(KramersKronig, FaultsOfInput) {
  const double nan = std::nan("");
  struct {
    const char* name;
    std::vector<double> f, re, im;
    std::string why;  // the start of `why`; empty: judged, and valid
  } cases[] = {
      {"four frequencies", {1, 10, 100, 1000}, {2, 2, 2, 2}, {-1, -1, -1, -1}, "too few"},
      {"five, one of them at Z = 0",
       {1, 10, 100, 1000, 1e4},
       {2, 0, 2, 2, 2},
       {-1, 0, -1, -1, -1},
       "too few frequencies to judge: 4 usable"},
      {"five, one at f = NaN",
       {1, nan, 100, 1000, 1e4},
       {2, 2, 2, 2, 2},
       {-1, -1, -1, -1, -1},
       "too few"},
      {"half a decade",
       {10, 15, 20, 25, 30, 31},
       {2, 2, 2, 2, 2, 2},
       {-1, -1, -1, -1, -1, -1},
       "too narrow a band to judge: 0.49 decades"},
      {"columns of unequal length",
       {1, 10, 100, 1000, 1e4, 1e5},
       {2, 2, 2, 2, 2},
       {-1, -1, -1, -1, -1, -1},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KkTest t = TestKramersKronig(c.f, c.re, c.im);
    if (c.why.empty()) {
      EXPECT_TRUE(t.valid.has_value()) << t.why;
      EXPECT_EQ(t.f.size(), 5u);
    } else {
      EXPECT_FALSE(t.valid.has_value());
      EXPECT_EQ(t.why.rfind(c.why, 0), 0u) << t.why;
      EXPECT_TRUE(t.f.empty());
    }
    for (double x : {t.mu, t.chi2, t.noise, t.residual_max, t.residual_rms})
      EXPECT_TRUE(std::isfinite(x));
  }
}

TEST(KramersKronig, OrderAndRepeatsChangeNothingButTheRows) {
  // The same spectrum reversed, shuffled, and with one frequency twice: the
  // same verdict, each residual at its own point.
  Noise noise(7);
  const Spectrum3 s = Draw([](double f, double) { return Cpe(f); }, 1e-3, noise);
  const KkTest sorted = TestKramersKronig(s.f, s.re, s.im);
  Spectrum3 shuffled;
  for (size_t k = 0; k < s.f.size(); ++k) {
    const size_t i = (k * 29) % s.f.size();
    shuffled.f.push_back(s.f[i]);
    shuffled.re.push_back(s.re[i]);
    shuffled.im.push_back(s.im[i]);
  }
  const KkTest t = TestKramersKronig(shuffled.f, shuffled.re, shuffled.im);
  EXPECT_EQ(t.valid, sorted.valid);
  EXPECT_EQ(t.m, sorted.m);
  ASSERT_EQ(t.f.size(), s.f.size());
  for (size_t k = 0; k < t.f.size(); ++k) {
    const size_t i = (k * 29) % s.f.size();
    EXPECT_EQ(t.f[k], s.f[i]);
    EXPECT_NEAR(t.res_real[k], sorted.res_real[i], 1e-9);
    EXPECT_NEAR(t.res_imag[k], sorted.res_imag[i], 1e-9);
  }
  Spectrum3 twice = s;
  twice.f.insert(twice.f.begin() + 30, s.f[30]);
  twice.re.insert(twice.re.begin() + 30, s.re[30]);
  twice.im.insert(twice.im.begin() + 30, s.im[30]);
  const KkTest repeated = TestKramersKronig(twice.f, twice.re, twice.im);
  EXPECT_EQ(repeated.valid, true) << repeated.why;
  EXPECT_EQ(repeated.f.size(), 72u);
}

// Every spectrum of the public exports gets a verdict or says why not, with
// finite figures; the verdicts are printed for the record.
TEST(KramersKronig, PublicSpectra) {
  const std::string root = CVPLOT_PUBLIC_SPECTRA;
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) GTEST_SKIP() << "no " << root << " beside the project";
  std::vector<std::string> files;
  if (DIR* top = ::opendir(root.c_str())) {
    while (const dirent* e = ::readdir(top)) {
      const std::string folder = root + "/" + e->d_name;
      if (e->d_name[0] == '.') continue;
      if (DIR* inner = ::opendir(folder.c_str())) {
        while (const dirent* g = ::readdir(inner))
          if (g->d_name[0] != '.' && std::string(g->d_name) != "LICENSE")
            files.push_back(folder + "/" + g->d_name);
        ::closedir(inner);
      }
    }
    ::closedir(top);
  }
  std::sort(files.begin(), files.end());
  size_t judged = 0;
  for (const std::string& file : files) {
    std::vector<Spectrum> spectra;
    try {
      spectra = ReadSpectra(file);
    } catch (const Exception&) {
      continue;  // not a file of spectra
    }
    for (const Spectrum& s : spectra) {
      SCOPED_TRACE(file + " spectrum " + std::to_string(s.index));
      const KkTest t = TestKramersKronig(s.frequency, s.z_real, s.z_imag);
      EXPECT_EQ(t.why.empty(), t.valid == true);
      for (double x : {t.mu, t.chi2, t.noise, t.residual_max, t.residual_rms})
        EXPECT_TRUE(std::isfinite(x));
      for (size_t i = 0; i < t.f.size(); ++i)
        EXPECT_TRUE(std::isfinite(t.res_real[i]) && std::isfinite(t.res_imag[i]));
      judged += t.valid.has_value();
      if (s.index <= 3)
        std::printf("    %s #%zu: %s M %d noise %.2g max %.2g %s\n",
                    file.substr(root.size() + 1).c_str(), s.index,
                    !t.valid   ? "none"
                    : *t.valid ? "valid"
                               : "INVALID",
                    t.m, t.noise, t.residual_max, t.why.c_str());
    }
  }
  EXPECT_GT(judged, 10u);
}

}  // namespace
}  // namespace cv
