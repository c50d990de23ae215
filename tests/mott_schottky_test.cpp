#include "analysis/mott_schottky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/doping_profile.h"
#include "runtime/exceptions.h"
#include "test_support.h"

namespace cv {
namespace {

struct Curve {
  std::vector<double> v, c;
};

// The model's own sweep for the four inputs.
Curve ModelCurve(const std::array<std::string, 4>& texts) {
  test::RecordingHost host(texts);
  SweepState state;
  CalculateCommand(state, host);
  Curve curve;
  for (const auto& p : host.points[0]) {
    curve.v.push_back(p[0]);
    curve.c.push_back(p[1]);
  }
  return curve;
}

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
    const Curve curve = ModelCurve(t.texts);
    FitOptions o;
    o.relative_permittivity = std::stod(t.texts[1]);
    o.area = std::stod(t.texts[3]);
    const FitResult r = FitMottSchottky(curve.v, curve.c, o);
    EXPECT_EQ(r.points_used, t.points);  // the automatic window takes every point
    EXPECT_LT(Relative(r.doping, std::stod(t.texts[0])), 1e-12) << r.doping;
    EXPECT_LT(Relative(r.built_in, std::stod(t.texts[2])), 1e-12) << r.built_in;
    EXPECT_GT(r.r2, 1 - 1e-12);
    for (const ProfileRow& row :
         DopingProfile(curve.v, curve.c, o.relative_permittivity, o.area, kModelConstants))
      EXPECT_LT(Relative(row.doping, std::stod(t.texts[0])), 1e-9) << row.voltage;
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
  const auto [first, last] = AutoWindow(v, y);
  EXPECT_EQ(first, 0u);
  EXPECT_GE(v[last], 0.99);
  EXPECT_LE(v[last], 1.6);
}

TEST(AutoWindow, NoiseAloneDropsNothing) {
  std::mt19937_64 rng(3);
  std::normal_distribution<double> noise(0, 0.003);
  std::vector<double> v, y;
  for (int i = 0; i <= 45; ++i) {
    v.push_back(-4 + 0.1 * i);
    y.push_back(1e20 * (0.8 - v.back()) * (1 + noise(rng)));
  }
  EXPECT_EQ(AutoWindow(v, y), (std::pair<size_t, size_t>{0, 45}));
}

TEST(FitMottSchottky, RefusesWhatIsNoJunction) {
  struct {
    const char* name;
    Curve curve;
    FitOptions options;
    const char* message;
  } cases[] = {
      {"rising 1/C²",
       {{-1, 0, 1}, {3, 2, 1}},
       {10, 1e-6},
       "1/C² does not fall with V; is the voltage sign reversed?"},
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

}  // namespace
}  // namespace cv
