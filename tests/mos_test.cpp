#include "fitting/mos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "cli/cvsweep.h"
#include "fitting/curve_fit.h"
#include "measured/measured_data.h"
#include "mos_capacitor.h"
#include "pipeline/mos_curves.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"
#include "scratch_folder.h"

namespace cv {
namespace {

using test::Capacitor;
using test::kArea;
using test::kC;

MosCurve View(const Capacitor::Curve& c, std::optional<double> f = std::nullopt) {
  return {c.v, c.c, c.g, f};
}

double Relative(double got, double want) {
  return std::fabs(got / want - 1);
}

TEST(Mos, ExactCurvesGiveTheDeviceBack) {
  struct Case {
    const char* name;
    char type;
    double N, V_FB, dit, rs;  // rs as ωRsCox at 1 MHz
    bool low;
    DitMethod method;
  } cases[] = {
      {"p", 'p', 1e22, -0.8, 0, 0, false, DitMethod::Auto},
      {"n", 'n', 5e22, -0.3, 0, 0, false, DitMethod::Auto},
      {"p with Dit, high-low", 'p', 1e22, -0.8, 5e15, 0, true, DitMethod::Auto},
      {"p with Dit, Terman", 'p', 1e22, -0.8, 5e15, 0, false, DitMethod::Terman},
      {"p through Rs", 'p', 1e22, -0.8, 0, 2, false, DitMethod::Auto},
      {"n through Rs", 'n', 5e22, -0.3, 0, 1, false, DitMethod::Auto},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Capacitor cap;
    cap.type = t.type;
    cap.N = t.N;
    cap.V_FB = t.V_FB;
    cap.dit = t.dit;
    const double f = 1e6, rs = t.rs / (2 * M_PI * f * cap.cox() * kArea);
    const Capacitor::Curve high =
        t.rs > 0 ? cap.WithSeriesResistance(rs, f, 1e-3, 7) : cap.Sweep(true, 1e-3, 11);
    const Capacitor::Curve low = cap.Sweep(false, 1e-3, 13);
    MosOptions o;
    o.area = kArea;
    o.constants = kC;
    o.dit = t.method;
    const MosCurve h = View(high, f), l = View(low);
    const MosResult r = AnalyzeMos(h, t.low ? &l : nullptr, o);
    EXPECT_EQ(r.type, t.type);
    const double tox = Relative(*r.tox, cap.tox), n = Relative(*r.N, cap.N);
    const double vfb = std::fabs(*r.V_FB - cap.V_FB);
    const double vt = std::fabs(*r.V_T - cap.VoltageAt(2 * cap.phi_F()));
    std::printf("[ figures  ] %-22s tox %.3f %%  N %.3f %%  V_FB %.2f mV  V_T %.2f mV", t.name,
                100 * tox, 100 * n, 1e3 * vfb, 1e3 * vt);
    EXPECT_LT(tox, 0.005);
    EXPECT_FALSE(r.long_extrapolation);
    // With traps and no low-frequency curve, N comes from the floor (Terman).
    EXPECT_LT(n, 0.01);
    EXPECT_LT(vfb, 5e-3);
    EXPECT_LT(vt, 10e-3);
    EXPECT_LT(std::fabs(*r.V_midgap - cap.VoltageAt(cap.phi_F())), 10e-3);
    EXPECT_LE(std::fabs(*r.V_FB - cap.V_FB), 3 * *r.V_FB_stderr + 1e-3);
    if (t.rs > 0) {
      ASSERT_TRUE(r.Rs);
      EXPECT_TRUE(r.corrected);
      EXPECT_LT(Relative(*r.Rs, rs), 0.005);
      std::printf("  Rs %.3f %%", 100 * Relative(*r.Rs, rs));
    }
    if (t.dit > 0) {
      EXPECT_EQ(r.dit_method, t.low ? "high-low" : "terman");
      double worst = 0;
      size_t used = 0;
      for (size_t i = 0; i < r.dit.size(); ++i) {
        if (r.dit_psi[i] < 0.1 || r.dit_psi[i] > 0.5) continue;
        worst = std::max(worst, Relative(r.dit[i], t.dit));
        ++used;
        // Energies from midgap follow ψs.
        EXPECT_NEAR(r.dit_E[i], r.dit_psi[i] - *r.phi_F, 1e-12);
      }
      EXPECT_GT(used, 20u);
      EXPECT_LT(worst, t.low ? 0.05 : 0.10);
      std::printf("  Dit worst %.2f %% over %zu points", 100 * worst, used);
    }
    std::printf("\n");
  }
}

TEST(Mos, RefusesWhatItCannotMeasure) {
  Capacitor cap;
  const Capacitor::Curve high = cap.Sweep(true, 1e-3, 3);
  MosOptions o;
  o.area = kArea;
  o.constants = kC;
  // A one-sided junction in reverse bias: 1/C² falls straight to its highest C.
  Capacitor::Curve junction;
  for (int i = 0; i <= 110; ++i) {  // up to 0.5 V, short of Vbi 0.7 V
    junction.v.push_back(-5 + 0.05 * i);
    junction.c.push_back(1e-10 / std::sqrt(1 + (0.7 - junction.v.back()) / 0.7 * 4));
  }
  // A low-frequency curve only beyond the high-frequency one's range.
  Capacitor::Curve apart = cap.Sweep(false, 0, 5);
  for (double& v : apart.v) v += 20;
  const MosCurve far = View(apart);
  const Capacitor::Curve lossy =
      cap.WithSeriesResistance(20 / (2 * M_PI * 1e6 * cap.cox() * kArea), 1e6, 1e-3, 1);
  struct {
    const char* name;
    MosCurve high;
    const MosCurve* low;
    const char* words;
  } cases[] = {
      {"junction", View(junction), nullptr, "junction"},
      {"no common range", View(high), &far, "no voltage range in common"},
      {"ill-conditioned Rs", View(lossy, 1e6), nullptr, "ill-conditioned"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    try {
      AnalyzeMos(t.high, t.low, o);
      ADD_FAILURE() << "not refused";
    } catch (const EFitError& e) {
      EXPECT_NE(e.Message().find(t.words), std::string::npos) << e.Message();
    }
  }
}

// A sweep that stops short of the plateau: Cox by the extrapolation, flagged.
TEST(Mos, ShortAccumulationIsExtrapolatedAndSaysSo) {
  Capacitor cap;
  cap.tox = 3e-9;
  const Capacitor::Curve c = cap.Sweep(true, 1e-4, 17, -1.4, 1.5, 59);
  MosOptions o;
  o.area = kArea;
  o.constants = kC;
  const MosResult r = AnalyzeMos(View(c), nullptr, o);
  EXPECT_TRUE(r.long_extrapolation);
  EXPECT_GT(r.Cox, 1.05 * r.Cmax);
  EXPECT_LT(Relative(*r.tox, cap.tox), 0.05);
  bool said = false;
  for (const std::string& w : r.why) said |= w.find("extrapolation to Cox is long") != w.npos;
  EXPECT_TRUE(said);
}

// Dit by the conductance method, from 21 frequencies, 10 Hz to 1 MHz.
TEST(Mos, ConductanceMethodFindsTheContinuum) {
  Capacitor cap;
  cap.dit = 5e15;
  std::vector<double> f;
  for (int k = 0; k <= 20; ++k) f.push_back(10 * std::pow(10.0, k / 4.0));
  const std::vector<Capacitor::Curve> curves = cap.WithTrapResponse(f, 6.3e-9, 1e-3, 31);
  std::vector<MosCurve> views;
  for (size_t j = 0; j < curves.size(); ++j) views.push_back(View(curves[j], f[j]));
  MosOptions o;
  o.area = kArea;
  o.constants = kC;
  o.dit = DitMethod::Terman;  // N from the floor, free of the traps' stretch
  MosResult r = AnalyzeMos(views.back(), nullptr, o);
  DitByConductance(views, o, r);
  EXPECT_EQ(r.dit_method, "conductance");
  double worst = 0;
  size_t used = 0;
  for (size_t i = 0; i < r.dit.size(); ++i) {
    if (r.dit_psi[i] < 0.15 || r.dit_psi[i] > 0.35) continue;
    worst = std::max(worst, Relative(r.dit[i], cap.dit));
    ++used;
  }
  std::printf("[ figures  ] conductance: Dit worst %.2f %% over %zu points\n", 100 * worst, used);
  EXPECT_GT(used, 10u);
  EXPECT_LT(worst, 0.05);
  // Fewer than three frequencies is refused.
  EXPECT_THROW(DitByConductance(std::span(views).first(2), o, r), EFitError);
}

TEST(Mos, ShapeTellsAMosCurveFromAJunction) {
  Capacitor cap;
  const Capacitor::Curve mos = cap.Sweep(true, 1e-3, 3), lf = cap.Sweep(false, 1e-3, 3);
  Capacitor::Curve junction;
  for (int i = 0; i <= 110; ++i) {  // up to 0.5 V, short of Vbi 0.7 V
    junction.v.push_back(-5 + 0.05 * i);
    junction.c.push_back(1e-10 / std::sqrt(1 + (0.7 - junction.v.back()) / 0.7 * 4));
  }
  EXPECT_TRUE(LooksLikeMos(mos.v, mos.c));
  EXPECT_FALSE(LooksLikeMos(lf.v, lf.c));  // U-shaped: both ends at Cox
  EXPECT_FALSE(LooksLikeMos(junction.v, junction.c));
  // The junction's fit points to mos instead of giving an N and a Vbi.
  MeasuredCurve measured;
  measured.voltage.assign(mos.v.begin(), mos.v.end());
  measured.capacitance.assign(mos.c.begin(), mos.c.end());
  AnalysisSettings settings;
  settings.relative_permittivity = 11.7;
  settings.area = kArea;
  try {
    FitCurve(measured, settings);
    ADD_FAILURE() << "fitted as a junction";
  } catch (const EFitError& e) {
    EXPECT_NE(e.Message().find("MOS capacitor"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("cvsweep mos"), std::string::npos) << e.Message();
  }
  settings.from = -0.6;  // a window given is fitted as asked
  settings.to = -0.2;
  EXPECT_GT(FitCurve(measured, settings).result.doping, 0);
}

#define NEED_IHP_DATA()                                           \
  if (!std::filesystem::exists(CVPLOT_PUBLIC_DATA "/ihp-sg13g2")) \
  GTEST_SKIP() << "the public C-V files are not here (" CVPLOT_PUBLIC_DATA ")"

// IHP SG13G2 gate-oxide capacitors: sweeps that end before the plateau.
TEST(Mos, FoundryOxideCapacitors) {
  NEED_IHP_DATA();
  const std::string dir = CVPLOT_PUBLIC_DATA "/ihp-sg13g2/";
  for (const char* name :
       {"SG13_nmos~Cox_S346K_3~c_oxide~300K.mdm", "SG13_pmos~Cox_S346K_4~c_oxide~300K.mdm"}) {
    SCOPED_TRACE(name);
    const auto curves = ReadMeasuredFile(dir + name);
    ASSERT_EQ(curves.size(), 1u);
    MosOptions o;
    const MosResult r = AnalyzeMosCurves(curves[0], nullptr, o);
    std::printf("[ figures  ] %s: type %c, Cox %.4g F ± %.2g, Cmax %.4g F, tox %.4g nm\n", name,
                r.type, r.Cox, r.Cox_stderr, r.Cmax, 1e9 * r.tox.value_or(NAN));
    // The gate is the low terminal: an nMOS's p-well, a pMOS's n-well.
    EXPECT_EQ(r.type, std::string(name).find("nmos") != std::string::npos ? 'p' : 'n');
    EXPECT_TRUE(r.long_extrapolation);
    EXPECT_GT(r.Cox, 1.1 * r.Cmax);
    // No plateau, so the junction fit goes on as before for these files.
    EXPECT_FALSE(LooksLikeMos(curves[0].voltage, curves[0].capacitance));
    ASSERT_TRUE(r.tox);
    EXPECT_GT(*r.tox, 1e-9);
    EXPECT_LT(*r.tox, 5e-9);
    bool said = false;
    for (const std::string& w : r.why) said |= w.find("extrapolation to Cox is long") != w.npos;
    EXPECT_TRUE(said);
  }
  // The junctions beside them are refused as such.
  const auto junction = ReadMeasuredFile(dir + "SG13_nmos~CJBDarea_S350B_1~c_bd_area~300K.mdm");
  MosOptions o;
  o.area = 1e-8;
  EXPECT_THROW(
      try { AnalyzeMosCurves(junction[0], nullptr, o); } catch (const EFitError& e) {
        EXPECT_NE(e.Message().find("junction"), std::string::npos) << e.Message();
        throw;
      },
      EFitError);
}

struct Ran {
  int status;
  std::string out, err;
};

Ran Cvsweep(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunCvsweep(args, out, err);
  return {status, out.str(), err.str()};
}

// "V [V]\tC [F]" rows, or with `f` > 0 "V [V]\tf [Hz]\tCp [F]\tG [S]".
std::string Table(const Capacitor::Curve& c, double f = 0) {
  std::string text = f > 0 ? "V [V]\tf [Hz]\tCp [F]\tG [S]\n" : "V [V]\tC [F]\n";
  for (size_t i = 0; i < c.v.size(); ++i)
    text += ShortestText(c.v[i]) + (f > 0 ? "\t" + ShortestText(f) : "") + "\t" +
            ShortestText(c.c[i]) + (f > 0 ? "\t" + ShortestText(c.g.empty() ? 0 : c.g[i]) : "") +
            "\n";
  return text;
}

TEST(CvsweepMos, FilesThroughTheCommand) {
  Capacitor cap;
  cap.dit = 5e15;
  const double f = 1e6, rs = 2 / (2 * M_PI * f * cap.cox() * kArea);
  const Capacitor::Curve high = cap.Sweep(true, 1e-3, 21), low = cap.Sweep(false, 1e-3, 22);
  test::Folder folder;
  const std::string hf = folder.Write("hf.tsv", Table(high));
  const std::string lf = folder.Write("lf.tsv", Table(low));
  // One file of two frequencies: the quasi-static curve at 1 Hz, the
  // high-frequency one through Rs as Cp and G.
  std::string both = Table(low, 1);
  const std::string lossy = Table(cap.WithSeriesResistance(rs, f, 1e-3, 23), f);
  both += lossy.substr(lossy.find('\n') + 1);
  const std::string two = folder.Write("two.tsv", both);
  struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"--low", {"mos", "--json", "--codata", "--area", "1e-8", "--low", lf, hf}},
      {"one file, two frequencies", {"mos", "--json", "--codata", "--area", "1e-8", two}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const Ran r = Cvsweep(t.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["type"], "p");
    EXPECT_EQ(j["Dit_method"], "high-low");
    EXPECT_LT(Relative(j["tox"].get<double>(), cap.tox), 0.005);
    EXPECT_LT(Relative(j["N"].get<double>(), cap.N), 0.01);
    EXPECT_LT(std::fabs(j["V_FB"].get<double>() - cap.V_FB), 5e-3);
    ASSERT_EQ(j["N_window"].size(), 2u);
    EXPECT_EQ(j["Dit"].size(), j["Dit_E"].size());
    EXPECT_EQ(j["corrected"], t.name[0] == 'o');
    if (j["corrected"]) {
      EXPECT_LT(Relative(j["Rs"].get<double>(), rs), 0.005);
    }
  }
  // Refusals and the usage.
  Capacitor::Curve junction;
  for (int i = 0; i <= 110; ++i) {
    junction.v.push_back(-5 + 0.05 * i);
    junction.c.push_back(1e-10 / std::sqrt(1 + (0.7 - junction.v.back()) / 0.7 * 4));
  }
  const std::string diode = folder.Write("diode.tsv", Table(junction));
  struct {
    std::vector<std::string> args;
    int status;
    const char* words;
  } refusals[] = {
      {{"mos", "--area", "1e-8", diode}, 1, "junction"},
      {{"mos", "--dit", "high-low", hf}, 2, "needs the low-frequency curve"},
      {{"mos", "--window", "auto", hf}, 2, "unknown option"},
      {{"mos", "--type", "x", hf}, 2, "the type is one of n,p"},
      {{"fit", "--epsr", "11.7", "--area", "1e-8", hf}, 1, "cvsweep mos"},
  };
  for (const auto& t : refusals) {
    SCOPED_TRACE(t.args[1]);
    const Ran r = Cvsweep(t.args);
    EXPECT_EQ(r.status, t.status);
    EXPECT_NE(r.err.find(t.words), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace cv
