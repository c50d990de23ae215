#include "fitting/mott_schottky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "fitting/doping_profile.h"
#include "fitting/fit_curves.h"
#include "fitting/power_law.h"
#include "runtime/exceptions.h"
#include "test_support.h"

namespace cv {
namespace {

using Curve = test::ModelPoints;

double Relative(double got, double want) {
  return std::fabs(got - want) / std::fabs(want);
}

TEST(FitMottSchottky, TheModelsOwnCurveGivesItsInputsBack) {
  struct {
    std::array<std::string, 4> texts;
    size_t points;
  } cases[] = {
      {{"1e17", "10", "10", "1e-6"}, 101},
      {{"1e22", "11.7", "0.7", "1e-8"}, 58},
      {{"5e23", "3.9", "-4.5", "2e-7"}, 6},
      {{"3e15", "12.9", "25", "3.14e-6"}, 101},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.texts[0] + " " + t.texts[2]);
    const Curve curve = test::ModelSweep(t.texts);
    FitOptions o;
    o.relative_permittivity = std::stod(t.texts[1]);
    o.area = std::stod(t.texts[3]);
    const FitResult r = FitMottSchottky(curve.v, curve.c, o);
    EXPECT_EQ(r.points_used, t.points);  // the automatic window takes every point
    EXPECT_STREQ(r.window, "auto");
    EXPECT_LT(*r.doping_window_spread, 1e-9 * r.doping);  // and no other window differs
    EXPECT_LT(Relative(r.doping, std::stod(t.texts[0])), 1e-12) << r.doping;
    EXPECT_LT(Relative(r.built_in, std::stod(t.texts[2])), 1e-12) << r.built_in;
    EXPECT_GT(r.r2, 1 - 1e-12);
    for (const ProfileRow& row :
         DopingProfile(curve.v, curve.c, o.relative_permittivity, o.area, kModelConstants))
      EXPECT_LT(Relative(row.doping, std::stod(t.texts[0])), 1e-9) << row.voltage;
    // What the plots draw of the fit: the line at the window's ends is the
    // measured 1/C² there, and the fitted junction's C(V) is the model's.
    const double k = 1.6e-19 * 8.8454e-12 * o.relative_permittivity * std::stod(t.texts[0]) / 2;
    const double vbi = std::stod(t.texts[2]);
    const auto ends = FitLineEnds(r);
    EXPECT_EQ(ends[0][0], r.from);
    EXPECT_EQ(ends[1][0], r.to);
    // (Near Vbi, 1/C² is near zero: the scale is the line's span.)
    const double span = std::fabs(ends[0][1] - ends[1][1]);
    for (const auto& [v, y] : ends)
      EXPECT_LT(std::fabs(y - (vbi - v) / (o.area * o.area * k)), 1e-9 * span) << v;
    const auto model = FittedJunction(r, curve.v, curve.c);
    ASSERT_FALSE(model.empty());
    for (const auto& [v, c] : model) {
      EXPECT_LT(v, r.built_in);  // no depletion layer past Vbi
      EXPECT_LT(Relative(c, o.area * std::sqrt(k / (r.built_in - v))), 1e-9) << v;
    }
  }
}

TEST(FitMottSchottky, StandardErrorsMatchTheScatterOfNoisyFits) {
  const double n_true = 2e22, vbi = 0.8, eps = 11.7, area = 1e-6;
  // 1/C^2 = (Vbi - V) / (K A^2), with noise of one size on 1/C^2 itself.
  const double k =
      kModelConstants.vacuum_permittivity * eps * kModelConstants.elementary_charge * n_true / 2;
  std::mt19937_64 rng(42);
  std::normal_distribution<double> noise(0, 0.01 / (k * area * area));
  std::vector<double> ns, vbis;
  double n_err = 0, vbi_err = 0;
  const int draws = 1000;
  for (int d = 0; d < draws; ++d) {
    Curve curve;
    for (int i = 0; i <= 40; ++i) {
      const double v = -4 + 0.1 * i;
      curve.v.push_back(v);
      curve.c.push_back(1 / std::sqrt((vbi - v) / (k * area * area) + noise(rng)));
    }
    FitOptions o;
    o.relative_permittivity = eps;
    o.area = area;
    o.from = -4;
    o.to = 0.05;
    const FitResult r = FitMottSchottky(curve.v, curve.c, o);
    ns.push_back(r.doping);
    vbis.push_back(r.built_in);
    n_err += r.doping_stderr / draws;
    vbi_err += r.built_in_stderr / draws;
  }
  auto stddev = [](const std::vector<double>& x) {
    double m = 0, s = 0;
    for (double v : x) m += v / x.size();
    for (double v : x) s += (v - m) * (v - m);
    return std::sqrt(s / (x.size() - 1));
  };
  EXPECT_LT(Relative(n_err, stddev(ns)), 0.10) << n_err << " vs " << stddev(ns);
  EXPECT_LT(Relative(vbi_err, stddev(vbis)), 0.10) << vbi_err << " vs " << stddev(vbis);
}

TEST(FitMottSchottky, AMillionPointsNear1e16LoseNoDigits) {
  std::vector<double> v, c;
  const double a = 1e16, b = -1e13;
  for (int i = 0; i < 1000000; ++i) {
    const double x = -5 + i * 1e-5;
    v.push_back(x);
    c.push_back(1 / std::sqrt(a + b * x));
  }
  FitOptions o;
  o.relative_permittivity = 10;
  o.area = 1e-6;
  o.from = -5;
  o.to = 5;
  const FitResult r = FitMottSchottky(v, c, o);
  EXPECT_LT(Relative(r.slope, b), 1e-9);
  EXPECT_LT(Relative(r.built_in, -a / b), 1e-9);
}

TEST(AutoWindow, TakesTheStraightPartOnly) {
  std::vector<double> v, y;
  for (int i = 0; i <= 60; ++i) {
    const double x = -3 + 0.1 * i;
    v.push_back(x);
    // Straight up to 1 V, then bending away (series resistance, traps).
    y.push_back(1e16 * (2 - x) + (x > 1 ? 5e16 * (x - 1) * (x - 1) * (x - 1) : 0));
  }
  const ChosenWindow w = AutoWindow(v, y);
  EXPECT_EQ(w.first, 0u);
  EXPECT_GE(v[w.last], 0.99);
  EXPECT_LE(v[w.last], 1.6);
}

TEST(AutoWindow, NoiseAloneDropsNothing) {
  std::mt19937_64 rng(3);
  std::normal_distribution<double> noise(0, 0.003);
  std::vector<double> v, y;
  for (int i = 0; i <= 45; ++i) {
    v.push_back(-4 + 0.1 * i);
    y.push_back(1e20 * (0.8 - v.back()) * (1 + noise(rng)));
  }
  const ChosenWindow w = AutoWindow(v, y);
  EXPECT_EQ(w.first, 0u);
  EXPECT_EQ(w.last, 45u);
  EXPECT_LT(w.doping_spread, 0.01);  // about the standard error, not more
}

TEST(FitMottSchottky, RefusesWhatIsNoJunction) {
  struct {
    const char* name;
    Curve curve;
    FitOptions options;
    const char* message;
  } cases[] = {
      {"flat 1/C²",
       {{-1, 0, 1}, {2, 2, 2}},
       {10, 1e-6},
       "1/C² does not change with V: no depletion layer to fit"},
      {"no C > 0",
       {{-1, 0, 1}, {0, -1, 5e-324}},
       {10, 1e-6},
       "no point has C > 0 (3 with C <= 0 or too small for 1/C²)"},
      {"two points", {{-1, 0}, {1, 2}}, {10, 1e-6}, "fewer than 3 usable points"},
      {"empty window",
       {{-1, 0, 1}, {3, 2, 1}},
       {10, 1e-6, kModelConstants, 5.0, 6.0},
       "fewer than 3 usable points in the window (0)"},
      {"no area", {{-1, 0, 1}, {3, 2, 1}}, {10, 0}, "the junction area must be > 0"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    try {
      FitMottSchottky(t.curve.v, t.curve.c, t.options);
      ADD_FAILURE() << "no error";
    } catch (const EFitError& e) {
      EXPECT_EQ(e.Message(), t.message);
    }
  }
}

// 1/C² of a junction with N, V0 and the slope's sign, in the model's
// constants; `ends` bends the first and last few points as series resistance
// and forward injection do, and `noise` is relative Gaussian noise on C.
Curve Junction(double n, double v0, double sign, int points, double noise, int ends,
               uint64_t seed) {
  const double eps = 11.7, area = 1e-6;
  const double k = kModelConstants.vacuum_permittivity * eps * kModelConstants.elementary_charge *
                   n / 2 * area * area;
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> gauss(0, noise);
  Curve curve;
  for (int i = 0; i < points; ++i) {
    const double v = sign < 0 ? -3 + 3.5 * i / (points - 1) : -0.5 + 3.5 * i / (points - 1);
    const double depth = sign < 0 ? v0 - v : v - v0;
    double inverse = depth / k;
    // Curved ends: 1/C² bends away quadratically over the first and last `ends` points.
    const int from_end = std::min(i, points - 1 - i);
    if (from_end < ends) {
      const double bend = 1 - static_cast<double>(from_end) / ends;
      inverse *= 1 + 0.3 * bend * bend;
    }
    curve.v.push_back(v);
    curve.c.push_back(1 / std::sqrt(inverse) * (1 + gauss(rng)));
  }
  return curve;
}

TEST(DopingProfile, RefusalsSayWhy) {
  struct {
    const char* name;
    Curve curve;
    const char* message;
  } cases[] = {
      {"equal voltages",
       {{1, 1, 1, 1}, {1e-12, 2e-12, 3e-12, 4e-12}},
       "no local slope of 1/C² could be formed: the points share their voltages or 1/C² does "
       "not change"},
      {"every C zero",
       {{-1, 0, 1}, {0, 0, 0}},
       "no point has C > 0 (3 with C <= 0 or too small for 1/C²)"},
      {"two usable points",
       {{-1, 0, 1}, {1e-12, -1e-12, 2e-12}},
       "a profile needs 3 points with C > 0, not 2"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    try {
      DopingProfile(t.curve.v, t.curve.c, 11.7, 1e-6, kModelConstants);
      ADD_FAILURE() << "no error";
    } catch (const EFitError& e) {
      EXPECT_EQ(e.Message(), t.message);
    }
  }
}

TEST(FitMottSchottky, BothSlopesGiveAPositiveDensity) {
  // A p+/n diode with reverse bias positive, or an n-type electrode: 1/C² rises.
  for (double sign : {-1.0, 1.0}) {
    SCOPED_TRACE(sign);
    const double v0 = sign < 0 ? 0.7 : -0.6;
    const Curve curve = Junction(1e22, v0, sign, 60, 0, 0, 1);
    FitOptions o;
    o.relative_permittivity = 11.7;
    o.area = 1e-6;
    o.temperature = 300;
    const FitResult r = FitMottSchottky(curve.v, curve.c, o);
    EXPECT_EQ(r.points_used, 60u);
    EXPECT_EQ(r.slope > 0, sign > 0);
    EXPECT_LT(Relative(r.doping, 1e22), 1e-12);
    EXPECT_LT(std::fabs(r.built_in - v0), 1e-12);
    // V0 = Vbi - kT/q for a falling line, Efb + kT/q for a rising one.
    const double thermal = kBoltzmann * 300 / kModelConstants.elementary_charge;
    EXPECT_EQ(*r.built_in_corrected, sign < 0 ? r.built_in + thermal : r.built_in - thermal);
  }
}

TEST(AutoWindow, KeepsTheStraightPartOfNoisyQuantisedCurvesWithBentEnds) {
  struct {
    const char* name;
    double noise;
    int points, ends;
  } cases[] = {
      {"0.1 % noise, 101 points", 0.001, 101, 15},
      {"1 % noise, 101 points", 0.01, 101, 15},
      {"1 % noise, 401 points", 0.01, 401, 60},
      {"0.3 % noise, 5000 points", 0.003, 5000, 700},
  };
  for (const auto& t : cases) {
    for (uint64_t seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(std::string(t.name) + " seed " + std::to_string(seed));
      Curve curve = Junction(2e22, 0.8, -1, t.points, t.noise, t.ends, seed);
      // Quantised as an instrument writes it: three significant digits.
      for (double& c : curve.c) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2e", c);
        c = std::stod(text);
      }
      FitOptions o;
      o.relative_permittivity = 11.7;
      o.area = 1e-6;
      const FitResult r = FitMottSchottky(curve.v, curve.c, o);
      const size_t straight = static_cast<size_t>(t.points - 2 * t.ends);
      // Most of the straight part, none of the strongly bent ends (1/C² off by
      // 7.5 % or more; the first few bent points are within the noise).
      EXPECT_GE(r.points_used, straight * 6 / 10) << r.points_used;
      EXPECT_GE(r.from, curve.v[static_cast<size_t>(t.ends / 2)]);
      EXPECT_LE(r.to, curve.v[static_cast<size_t>(t.points - 1 - t.ends / 2)]);
      // Within a few of the stated uncertainties of the truth (the window
      // reaches into the bends as far as the noise hides them).
      EXPECT_LT(std::fabs(r.doping - 2e22), 4 * r.DopingUncertainty())
          << r.doping << " ± " << r.DopingUncertainty() << " " << r.points_used;
      EXPECT_LT(std::fabs(r.built_in - 0.8), 4 * r.BuiltInUncertainty())
          << r.built_in << " ± " << r.BuiltInUncertainty();
    }
  }
}

TEST(FitPowerLaw, TellsAbruptFromGradedJunctions) {
  for (double m : {0.5, 1.0 / 3}) {
    SCOPED_TRACE(m);
    std::vector<double> v, c;
    for (int i = 0; i <= 26; ++i) {
      v.push_back(-5 + 0.2 * i);
      c.push_back(2e-11 / std::pow(1 - v.back() / 0.7, m));
    }
    const PowerLawResult r = FitPowerLaw(v, c);
    EXPECT_LT(std::fabs(r.m - m), 1e-6);
    EXPECT_LT(std::fabs(r.vj - 0.7), 1e-5);
    EXPECT_LT(Relative(r.c0, 2e-11), 1e-6);
    EXPECT_STREQ(r.grading, m == 0.5 ? "abrupt" : "graded");
    EXPECT_LE(r.rms, r.rms_abrupt);
    // Reverse bias positive: the same junction mirrored.
    for (double& x : v) x = -x;
    const PowerLawResult mirrored = FitPowerLaw(v, c);
    EXPECT_LT(std::fabs(mirrored.m - m), 1e-6);
    EXPECT_LT(std::fabs(mirrored.vj - 0.7), 1e-5);
  }
}

}  // namespace
}  // namespace cv
