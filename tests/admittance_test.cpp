// Admittance spectroscopy: one trap level synthesised here at many
// temperatures, written in several layouts with 0.05 % noise, must come back
// with its energy and cross-section; the public C-f series where it lies.
#include "fitting/admittance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <functional>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>
#include <string>

#include "measured/spectrum.h"
#include "pipeline/analysis_request.h"
#include "report/admittance_report.h"
#include "runtime/exceptions.h"
#include "scratch_folder.h"

namespace cv {
namespace {

using test::Folder;
constexpr double kK = 8.617333262e-5;  // eV/K

// One trap: Ea 0.2 eV, σ 1e-22 m² (m* = m0; f0 from 13 Hz at 160 K to
// 75 kHz at 320 K), a 20 % step over 1 nF, a little leakage; 30 frequencies
// from 20 Hz to 2 MHz.
struct Trap {
  double ea = 0.2, sigma = 1e-22, c_hf = 1e-9, dc = 0.2e-9, g_leak = 1e-9;
  double Xi() const { return sigma * CrossSectionFactor(1); }
  double W0(double t) const { return 2 * Xi() * t * t * std::exp(-ea / (kK * t)); }
  // Y = G + jωC of the trap's step (its G/ω peaks at ω0 too).
  std::complex<double> Y(double f, double t) const {
    const double w = 2 * std::numbers::pi * f, u = w / W0(t);
    return {g_leak + w * dc * u / (1 + u * u), w * (c_hf + dc / (1 + u * u))};
  }
};

std::vector<double> Frequencies() {
  std::vector<double> f;
  for (int i = 0; i < 30; ++i) f.push_back(20 * std::pow(1e5, i / 29.0));
  return f;
}

// 0.05 % noise on each written number, the same in every run.
struct Noise {
  std::mt19937_64 engine{20261216};
  std::normal_distribution<double> normal{0, 5e-4};
  double operator()(double x) { return x * (1 + normal(engine)); }
};

std::string Text(double x) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", x);
  return b;
}

const double kTemperatures[] = {160, 180, 200, 220, 240, 260, 280, 300, 320};

// The layouts: a file per temperature named by a header, one file with a
// temperature column in °C, impedance in kΩ and kHz with the temperature in
// the file name, C alone (no loss column), Cp and D.
std::vector<std::string> WriteLayout(int layout, const Folder& folder, const Trap& trap) {
  Noise noise;
  std::vector<std::string> files;
  std::string one = layout == 1 ? "Temp (°C)\tFrequency (kHz)\tCp (pF)\tG (uS)\n" : "";
  for (double t : kTemperatures) {
    std::string text;
    if (layout == 0)
      text = "Sample: trap\nTemperature [K]: " + Text(t) + "\n\nFrequency [Hz]\tC [nF]\tG [S]\n";
    if (layout == 2) text = "freq/kHz,Re(Z)/kOhm,-Im(Z)/kOhm\n";
    if (layout == 3) text = "Frequency (Hz);C (F)\n";
    if (layout == 4) text = "Temperature: " + Text(t) + " K\nFreq [kHz],Cp [pF],D\n";
    for (double f : Frequencies()) {
      const std::complex<double> y = trap.Y(f, t);
      const double c = noise(y.imag() / (2 * std::numbers::pi * f)), g = noise(y.real());
      if (layout == 0) text += Text(f) + "\t" + Text(c * 1e9) + "\t" + Text(g) + "\n";
      if (layout == 1)
        one += Text(t - 273.15) + "\t" + Text(f / 1e3) + "\t" + Text(c * 1e12) + "\t" +
               Text(g * 1e6) + "\n";
      if (layout == 2) {
        const std::complex<double> z = 1.0 / std::complex<double>(g, 2 * std::numbers::pi * f * c);
        text += Text(f / 1e3) + "," + Text(z.real() / 1e3) + "," + Text(-z.imag() / 1e3) + "\n";
      }
      if (layout == 3) text += Text(f) + ";" + Text(c) + "\n";
      if (layout == 4)
        text += Text(f / 1e3) + "," + Text(c * 1e12) + "," +
                Text(g / (2 * std::numbers::pi * f * c)) + "\n";
    }
    if (layout != 1) files.push_back(folder.Write("trap_" + Text(t) + "K.txt", text));
  }
  if (layout == 1) files.push_back(folder.Write("all.txt", one));
  return files;
}

AdmittanceResult Analyze(const std::vector<std::string>& files, const AdmittanceSettings& s = {}) {
  std::vector<AdmittanceCurve> curves;
  for (const std::string& f : files)
    for (AdmittanceCurve& c : AdmittanceCurves(ReadSpectra(f))) curves.push_back(std::move(c));
  return AnalyzeAdmittance(std::move(curves), s);
}

TEST(Admittance, OneTrapComesBackFromEachLayout) {
  const Trap trap;
  const char* names[] = {"header T, C and G", "T column in °C, kHz, pF, µS",
                         "Z in kΩ, T in the name", "C alone", "Cp and D"};
  for (int layout = 0; layout < 5; ++layout) {
    SCOPED_TRACE(names[layout]);
    Folder folder;
    const AdmittanceResult r = Analyze(WriteLayout(layout, folder, trap));
    ASSERT_EQ(r.curves.size(), 9u);
    ASSERT_EQ(r.arrhenius.size(), 1u);
    for (size_t i = 0; i < r.curves.size(); ++i) {
      EXPECT_NEAR(*r.curves[i].temperature, kTemperatures[i], 1e-9);
      const double f0 = trap.W0(kTemperatures[i]) / (2 * std::numbers::pi);
      // Inside the range the step's centre comes back within its errors.
      if (r.inflections[i].in_window) {
        EXPECT_NEAR(r.inflections[i].f0, f0, 4 * r.inflections[i].f0_stderr + 0.01 * f0);
      }
      if (layout != 3 && r.inflections[i].in_window) {  // G given
        ASSERT_TRUE(r.inflections[i].f0_g.has_value());
        EXPECT_NEAR(*r.inflections[i].f0_g / f0, 1, 0.1);
      }
    }
    // 160 K puts f0 at 13 Hz, below the range: left out.
    EXPECT_FALSE(r.inflections[0].in_window);
    EXPECT_EQ(r.inflections[0].why, "the derivative peaks at the edge of the measured range");
    const Arrhenius& a = r.arrhenius[0];
    EXPECT_GE(a.used.size(), 6u);
    EXPECT_NEAR(a.ea, trap.ea, 0.003);
    EXPECT_LT(a.ea_stderr, 0.003);
    EXPECT_NEAR(*a.sigma / trap.sigma, 1, 0.3);
  }
}

// The standard errors of Ea and of ξ (the intercept's, which σ shares) hold
// the truth about as often as one standard deviation should: 0.5 % noise on
// C and G, 300 draws.
TEST(Admittance, ErrorsOfEaAndXiCoverTheTruth) {
  const Trap trap;
  std::mt19937_64 engine(35);
  std::normal_distribution<double> normal(0, 5e-3);
  int ea_inside = 0, xi_inside = 0, draws = 0;
  for (int draw = 0; draw < 300; ++draw) {
    std::vector<AdmittanceCurve> curves;
    for (double t : kTemperatures) {
      AdmittanceCurve c;
      c.file = "trap_" + Text(t) + "K.txt";
      c.temperature = t;
      for (double f : Frequencies()) {
        const std::complex<double> y = trap.Y(f, t);
        c.frequency.push_back(f);
        c.capacitance.push_back(y.imag() / (2 * std::numbers::pi * f) * (1 + normal(engine)));
        c.conductance.push_back(y.real() * (1 + normal(engine)));
      }
      curves.push_back(std::move(c));
    }
    const AdmittanceResult r = AnalyzeAdmittance(std::move(curves), {});
    ASSERT_EQ(r.arrhenius.size(), 1u);
    const Arrhenius& a = r.arrhenius[0];
    ASSERT_GT(a.prefactor_stderr, 0);
    EXPECT_DOUBLE_EQ(*a.sigma_stderr / *a.sigma, a.prefactor_stderr / a.prefactor);
    ea_inside += std::fabs(a.ea - trap.ea) <= a.ea_stderr;
    xi_inside += std::fabs(std::log(a.prefactor / trap.Xi())) <= a.prefactor_stderr / a.prefactor;
    ++draws;
  }
  RecordProperty("ea_inside", ea_inside);
  RecordProperty("xi_inside", xi_inside);
  // 68 % expected; 300 draws scatter by about 3 %.
  EXPECT_NEAR(ea_inside / double(draws), 0.68, 0.12) << ea_inside << " of " << draws;
  EXPECT_NEAR(xi_inside / double(draws), 0.68, 0.12) << xi_inside << " of " << draws;
}

TEST(Admittance, WithoutTheT2EaRisesByAbout2kT) {
  const Trap trap;
  Folder folder;
  const auto files = WriteLayout(0, folder, trap);
  AdmittanceSettings plain;
  plain.t2 = false;
  const Arrhenius with = Analyze(files).arrhenius[0], without = Analyze(files, plain).arrhenius[0];
  double mean = 0;
  for (double t : with.temperatures) mean += t / static_cast<double>(with.temperatures.size());
  EXPECT_FALSE(without.sigma.has_value());
  EXPECT_NEAR(without.ea - with.ea, 2 * kK * mean, 0.1 * 2 * kK * mean);
}

TEST(Admittance, TheDensityOfStatesPeaksAtTheTrap) {
  const Trap trap;
  Folder folder;
  AdmittanceSettings s;
  s.dos = true;
  s.vbi = 0.6;
  s.epsr = 13.6;
  s.area = 1e-5;
  const AdmittanceResult r = Analyze(WriteLayout(0, folder, trap), s);
  ASSERT_EQ(r.dos.size(), 9u);
  for (const DensityOfStates& d : r.dos) {
    if (!r.inflections[d.curve].in_window) continue;
    EXPECT_NEAR(d.width, 8.8541878128e-12 * 13.6 * 1e-5 / r.inflections[d.curve].c_hf, 1e-12);
    const size_t top =
        static_cast<size_t>(std::max_element(d.nt.begin(), d.nt.end()) - d.nt.begin());
    // Between the two frequencies about the peak: within a frequency step's kT.
    EXPECT_NEAR(d.energy[top], trap.ea, kK * d.temperature * 0.5 * std::log(1e5) / 29 + 0.004);
  }
}

TEST(Admittance, Refusals) {
  Folder folder;
  const Trap trap;
  // The DOS needs its numbers.
  AdmittanceSettings s;
  s.dos = true;
  EXPECT_THROW(Analyze(WriteLayout(0, folder, trap), s), SettingError);
  // No temperature anywhere: the file is named.
  const std::string bare = folder.Write(
      "bare.txt", "f (Hz)\tCp (F)\n100\t2e-9\n1000\t1.9e-9\n1e4\t1.5e-9\n1e5\t1.1e-9\n1e6\t1e-9\n");
  try {
    Analyze({bare});
    FAIL();
  } catch (const EInOutError& e) {
    EXPECT_NE(e.Message().find(bare + ": no temperature"), std::string::npos) << e.Message();
  }
  // Two temperatures, one with its step beyond the range: too few, each named.
  auto one = [&](double t) {
    std::string text = "Temperature (K): " + Text(t) + "\nf (Hz)\tCp (F)\tG (S)\n";
    for (double f : Frequencies()) {
      const std::complex<double> y = trap.Y(f, t);
      text += Text(f) + "\t" + Text(y.imag() / (2 * std::numbers::pi * f)) + "\t" + Text(y.real()) +
              "\n";
    }
    return folder.Write("one_" + Text(t) + ".txt", text);
  };
  try {
    Analyze({one(150), one(250)});
    FAIL();
  } catch (const EFitError& e) {
    EXPECT_NE(e.Message().find("fewer than 2 usable temperatures (1); left out:"),
              std::string::npos);
    EXPECT_NE(e.Message().find("one_150.txt (curve 1, 150 K): the derivative peaks at the edge"),
              std::string::npos)
        << e.Message();
  }
}

TEST(Admittance, ANoiseFreeStepComesBackExactly) {
  // Centres on a measured frequency, between two, and near an end.
  for (double f0 : {1e3, 1.3e3, 2.2e2, 5e5}) {
    Values f, c, g;
    for (int i = 0; i < 40; ++i) {
      const double x = 10 * std::pow(10.0, 6.0 * i / 39), u = x / f0;
      f.push_back(x);
      c.push_back(1e-9 + 0.3e-9 / (1 + u * u));
    }
    const Inflection in = FindInflection(f, c, g);
    EXPECT_EQ(in.method, "fit");
    EXPECT_NEAR(in.f0 / f0, 1, 1e-6) << f0;
    EXPECT_NEAR(in.dc, 0.3e-9, 1e-15) << f0;
  }
}

TEST(Admittance, InductivePointsAndUnsortedFrequenciesAreNamed) {
  Spectrum s;
  s.file = "x";
  s.temperature = 200;
  const double f[] = {1e3, 1e2, 1e4, 1e4, 1e5};
  for (double x : f) {
    s.frequency.push_back(x);
    s.z_real.push_back(0);
    s.z_imag.push_back(x == 1e5 ? 5.0 : -1 / (2 * std::numbers::pi * x * 1e-9));
  }
  const AdmittanceCurve c = AdmittanceCurves({s}).front();
  EXPECT_EQ(c.frequency, (Values{1e2, 1e3, 1e4}));
  EXPECT_EQ(c.notes, (std::vector<std::string>{"1 points with C <= 0 (inductive) left out",
                                               "frequencies put in ascending order",
                                               "1 repeated frequencies averaged"}));
}

// The curves at `temperatures` of the traps `at(T)` gives (the first's c_hf
// and leakage the junction's), behind a series resistance `rs`, with 0.05 %
// noise on C and G: Z = rs + 1/Y.
std::vector<AdmittanceCurve> Curves(const std::function<std::vector<Trap>(double)>& at,
                                    const std::vector<double>& temperatures, double rs = 0) {
  Noise noise;
  std::vector<Spectrum> spectra;
  for (double t : temperatures) {
    const std::vector<Trap> traps = at(t);
    Spectrum s;
    s.file = "T" + Text(t) + ".txt";
    s.temperature = t;
    for (double f : Frequencies()) {
      const double w = 2 * std::numbers::pi * f;
      std::complex<double> y(traps[0].g_leak, w * traps[0].c_hf);
      for (const Trap& trap : traps)
        y += trap.Y(f, t) - std::complex<double>(trap.g_leak, w * trap.c_hf);
      y = {noise(y.real()), w * noise(y.imag() / w)};
      const std::complex<double> z = rs + 1.0 / y;
      s.frequency.push_back(f);
      s.z_real.push_back(z.real());
      s.z_imag.push_back(z.imag());
    }
    spectra.push_back(s);
  }
  return AdmittanceCurves(spectra);
}

TEST(Admittance, TwoTrapsGiveTwoLines) {
  // 0.30 eV (σ 1e-20 m², f0 114 Hz at 200 K) and 0.15 eV (σ 1e-21 m², 69 kHz
  // at 200 K), each curve holding both steps.
  Trap deep, shallow;
  deep.ea = 0.30, deep.sigma = 1e-20, deep.dc = 0.3e-9;
  shallow.ea = 0.15, shallow.sigma = 1e-21, shallow.dc = 0.15e-9;
  const AdmittanceResult r = AnalyzeAdmittance(Curves(
                                                   [&](double) {
                                                     return std::vector<Trap>{deep, shallow};
                                                   },
                                                   {200, 210, 220, 230, 240, 250, 260}),
                                               {});
  ASSERT_EQ(r.arrhenius.size(), 2u);
  const Trap* want[] = {&deep, &shallow};  // the slower step first
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const Arrhenius& a = r.arrhenius[k];
    EXPECT_EQ(a.trap, k + 1);
    EXPECT_EQ(a.used.size(), 7u);
    EXPECT_NEAR(a.ea, want[k]->ea, 0.005);
    EXPECT_NEAR(*a.sigma / want[k]->sigma, 1, 0.3);
    EXPECT_GE(a.ea_uncertainty, a.ea_stderr);
  }
}

TEST(Admittance, ASeriesResistancesRollOffIsNoTrap) {
  // 50 Ω before 10 nF rolls C off at 318 kHz at every temperature: f0 stays
  // put, so ln(ω0/T²) rises with 1/T and Ea would come out near -2kT.
  Trap trap;
  trap.c_hf = 10e-9, trap.dc = 2e-9;
  const auto one = [&](double) { return std::vector<Trap>{trap}; };
  try {
    AnalyzeAdmittance(Curves(one, {100, 110, 120, 130, 140, 150}, 50), {});
    FAIL() << "a line";
  } catch (const EFitError& e) {
    EXPECT_EQ(e.Message().rfind("no trap; left out:", 0), 0u) << e.Message();
    // Each curve: its f0 does not rise from the last, or its run has Ea <= 0.
    for (size_t at = e.Message().find('\n'); at != std::string::npos;
         at = e.Message().find('\n', at + 1)) {
      const std::string line = e.Message().substr(at + 1, e.Message().find('\n', at + 1) - at - 1);
      EXPECT_TRUE(line.find("f0 does not rise") != std::string::npos ||
                  line.find(" K gives Ea ") != std::string::npos)
          << line;
    }
  }
  // Without the T², f0 standing still gives Ea about 0: no trap either.
  AdmittanceSettings plain;
  plain.t2 = false;
  EXPECT_THROW(AnalyzeAdmittance(Curves(one, {100, 110, 120, 130, 140, 150}, 50), plain),
               EFitError);
  // The trap itself inside the range beside the roll-off: its line alone,
  // until at 280 K its step merges into the roll-off.
  const AdmittanceResult r = AnalyzeAdmittance(Curves(one, {200, 220, 240, 260, 280}, 50), {});
  ASSERT_EQ(r.arrhenius.size(), 1u);
  EXPECT_EQ(r.arrhenius[0].t_to, 260);
  EXPECT_NEAR(r.arrhenius[0].ea, trap.ea, 0.005);
  ASSERT_EQ(r.arrhenius[0].left_out.size(), 1u);
  EXPECT_EQ(r.arrhenius[0].left_out[0].second,
            "the step is not the same feature: from 260 to 280 K C_hf falls 99 %");
}

TEST(Admittance, TheLongestRunOfOneFeature) {
  // From 280 K on, the step is another feature: C_hf 25 % lower, ΔC 30 % larger.
  const auto at = [](double t) {
    Trap trap;
    if (t >= 280) trap.c_hf *= 0.75, trap.dc *= 1.3;
    return std::vector<Trap>{trap};
  };
  const AdmittanceResult r = AnalyzeAdmittance(
      Curves(at, std::vector<double>(std::begin(kTemperatures), std::end(kTemperatures))), {});
  ASSERT_EQ(r.arrhenius.size(), 1u);
  const Arrhenius& a = r.arrhenius[0];
  EXPECT_EQ(a.t_from, 180);
  EXPECT_EQ(a.t_to, 260);
  EXPECT_NEAR(a.ea, 0.2, 0.005);
  EXPECT_GE(a.ea_uncertainty, a.ea_stderr);
  ASSERT_EQ(a.left_out.size(), 4u);
  EXPECT_EQ(a.left_out[0].second,
            "no step in the window (the derivative peaks at the edge of the measured range)");
  for (size_t k = 1; k < 4; ++k)
    EXPECT_EQ(a.left_out[k].second,
              "the step is not the same feature: from 260 to 280 K C_hf falls 25 %");
  const auto json = nlohmann::json::parse(ArrheniusJsonLine(r, a));
  EXPECT_EQ(json["T_from"], 180);
  EXPECT_EQ(json["T_to"], 260);
  EXPECT_EQ(json["Ea_uncertainty"].get<double>(), a.ea_uncertainty);
  EXPECT_EQ(json["left_out"].size(), 4u);
  EXPECT_EQ(json["left_out"][1]["T"], 280);
}

const std::string kSeries = std::string(CVPLOT_PUBLIC_SPECTRA) + "/grapa-cf";

TEST(Admittance, ThePublicSeriesOf19Temperatures) {
  struct stat st {};
  if (::stat(kSeries.c_str(), &st) != 0) GTEST_SKIP() << "no " << kSeries << " beside the project";
  std::vector<std::string> files;
  for (int t = 123; t <= 303; t += 10)
    files.push_back(kSeries + "/C-f_SAMPLE_f1_" + std::to_string(t) + "K.txt");
  const AdmittanceResult r = Analyze(files);
  ASSERT_EQ(r.curves.size(), 19u);
  // The temperature column's mean, 123.0 K in the first file.
  EXPECT_NEAR(*r.curves[0].temperature, 123, 0.1);
  EXPECT_EQ(r.curves[0].temperature_from, "mean of the temperature column");
  // The trap moves from 15 kHz at 123 K into the series resistance's roll-off
  // at the top of the range; above 223 K no step is left inside it.
  EXPECT_NEAR(r.inflections[0].f0, 15.3e3, 0.5e3);
  // From 163 to 173 K the fitted C_hf falls a fifth and ΔC rises a quarter:
  // the step is no longer the same feature, and the line ends at 163 K.
  ASSERT_EQ(r.arrhenius.size(), 1u);
  const Arrhenius& a = r.arrhenius[0];
  EXPECT_EQ(a.used.size(), 5u);
  EXPECT_NEAR(a.t_from, 123, 0.1);
  EXPECT_NEAR(a.t_to, 163, 0.1);
  EXPECT_NEAR(a.ea, 0.0835, 0.003);
  EXPECT_GE(a.ea_uncertainty, a.ea_stderr);
  ASSERT_EQ(a.left_out.size(), 14u);
  EXPECT_EQ(a.left_out[0].second,
            "the step is not the same feature: from 163.1 to 173 K C_hf falls 21 %");
  // Read as C-V, such a file says where it belongs.
  try {
    ReadCurves(files[0], AnalysisRequest{});
    FAIL();
  } catch (const EInOutError& e) {
    EXPECT_NE(e.Message().find("not a C-V curve: for admittance spectroscopy over temperatures, "
                               "cvsweep admittance"),
              std::string::npos)
        << e.Message();
  }
}

}  // namespace
}  // namespace cv
