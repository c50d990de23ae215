// The automatic window on curves of known shape, and the window at the least
// N_CV: N and V0 come back within the uncertainty the fit states.
#include "fitting/fit_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fitting/mott_schottky.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr double kN = 2e22, kEpsr = 11.7, kArea = 1e-6;
// 1/C² per volt of the straight part: 2 / (q ε0 εr A² N).
const double kPerVolt = 2 / (1.6e-19 * 8.8454e-12 * kEpsr * kArea * kArea * kN);

struct Shaped {
  std::vector<double> v, c;
};

// C over [-3, 0.5] V from `inverse` (1/C² against V), with relative Gaussian
// noise and then `digits` significant digits as an instrument writes them.
Shaped Sample(const std::function<double(double)>& inverse, int points, double noise, int digits,
              uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> gauss(0, noise);
  Shaped s;
  for (int i = 0; i < points; ++i) {
    const double v = -3 + 3.5 * i / (points - 1);
    double c = 1 / std::sqrt(inverse(v));
    if (noise > 0) c *= 1 + gauss(rng);
    if (digits > 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%.*e", digits - 1, c);
      c = std::stod(text);
    }
    s.v.push_back(v);
    s.c.push_back(c);
  }
  return s;
}

FitResult Fit(const Shaped& s, WindowRule rule = {}) {
  FitOptions o;
  o.relative_permittivity = kEpsr;
  o.area = kArea;
  o.rule = rule;
  return FitMottSchottky(s.v, s.c, o);
}

TEST(AutoWindow, ShapesComeBackWithinTheirStatedUncertainty) {
  const double v0 = 0.8;
  const double line_v0 = v0 - 0.02585;  // the line's zero with kT/q at 300 K taken off
  struct {
    const char* name;
    std::function<double(double)> inverse;
    double truth_v0;
    double noise;
    int digits;
  } cases[] = {
      // Doping rising toward the surface and falling in the bulk: 1/C² bends
      // one way at forward bias and the other way at reverse bias.
      {"S-shape",
       [&](double v) {
         const double d = v0 - v;
         const double bend = v > 0      ? -0.25 * v * v * v
                             : v < -1.5 ? 0.06 * std::pow(-1.5 - v, 3)
                                        : 0;
         return kPerVolt * (d + bend);
       },
       v0, 0, 7},
      // The approach to the flat band: u - 1 + e^-u in units of kT/q.
      {"bend toward the flat band",
       [&](double v) {
         const double u = (v0 - v) / 0.02585;
         return kPerVolt * 0.02585 * (u - 1 + std::exp(-u));
       },
       line_v0, 0, 7},
      {"bend toward the flat band, 0.3 % noise",
       [&](double v) {
         const double u = (v0 - v) / 0.02585;
         return kPerVolt * 0.02585 * (u - 1 + std::exp(-u));
       },
       line_v0, 0.003, 4},
      // A layer depleted through at deep reverse bias: C stops falling.
      {"saturation at the far end",
       [&](double v) {
         const double line = kPerVolt * (v0 - v), top = kPerVolt * 2.4;
         return line * top / std::pow(std::pow(line, 6) + std::pow(top, 6), 1.0 / 6);
       },
       v0, 0, 7},
      {"saturation, 1 % noise, 3 digits",
       [&](double v) {
         const double line = kPerVolt * (v0 - v), top = kPerVolt * 2.4;
         return line * top / std::pow(std::pow(line, 6) + std::pow(top, 6), 1.0 / 6);
       },
       v0, 0.01, 3},
      {"straight, 1 % noise", [&](double v) { return kPerVolt * (v0 - v); }, v0, 0.01, 0},
      {"straight, 3 digits", [&](double v) { return kPerVolt * (v0 - v); }, v0, 0, 3},
  };
  for (const auto& t : cases) {
    for (uint64_t seed = 1; seed <= (t.noise > 0 ? 5u : 1u); ++seed) {
      SCOPED_TRACE(std::string(t.name) + " seed " + std::to_string(seed));
      const FitResult r = Fit(Sample(t.inverse, 101, t.noise, t.digits, seed));
      EXPECT_LE(std::fabs(r.doping - kN), 3 * r.DopingUncertainty())
          << r.doping << " ± " << r.DopingUncertainty() << " over " << r.from << ".." << r.to;
      EXPECT_LE(std::fabs(r.built_in - t.truth_v0), 3 * r.BuiltInUncertainty())
          << r.built_in << " ± " << r.BuiltInUncertainty();
      EXPECT_GE(r.points_used, 20u);
      EXPECT_STREQ(r.window, "auto");
    }
  }
}

TEST(AutoWindow, ACurveWithoutAStraightRunSaysSo) {
  // 1/C² ∝ (V0 - V)^0.3: N_CV changes by more than the band over any five points.
  const Shaped s = Sample([](double v) { return kPerVolt * std::pow(0.8 - v, 0.3); }, 15, 0, 0, 1);
  try {
    Fit(s);
    ADD_FAILURE() << "no error";
  } catch (const EFitError& e) {
    EXPECT_EQ(e.Message(), "N varies 2.9× across the curve; no straight run: give the fit window");
  }
  // A given window still fits.
  FitOptions o;
  o.relative_permittivity = kEpsr;
  o.area = kArea;
  o.from = -3;
  o.to = 0;
  EXPECT_STREQ(FitMottSchottky(s.v, s.c, o).window, "given");
}

TEST(AutoWindow, PureNoiseHasNoStraightRun) {
  // C random within ±50 % of 100 pF, 71 points: any run's slope is within its
  // errors, so no run is a depletion line, whatever the seed.
  for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> spread(0.5, 1.5);
    Shaped s;
    for (int i = 0; i < 71; ++i) {
      s.v.push_back(-3 + 3.5 * i / 70);
      s.c.push_back(100e-12 * spread(rng));
    }
    try {
      const FitResult r = Fit(s);
      ADD_FAILURE() << "a window of " << r.points_used << " points";
    } catch (const EFitError& e) {
      EXPECT_NE(e.Message().find("no straight run: give the fit window"), std::string::npos)
          << e.Message();
    }
  }
}

TEST(MinimumWindow, FivePointsAroundTheLeastNcvAboveTheBound) {
  // N_CV least at -1 V and, above -0.5 V, at +0.2 V.
  const auto inverse = [](double v) {
    return kPerVolt * (0.8 - v + 0.05 * std::sin(3.3 * (v + 1.5)));
  };
  const Shaped s = Sample(inverse, 71, 0, 0, 1);  // 0.05 V apart
  const auto local_n = [&](double v) {
    return 1 / std::fabs(-1 + 0.05 * 3.3 * std::cos(3.3 * (v + 1.5)));
  };
  struct {
    double bound;
    int points;
  } cases[] = {{-0.5, 5}, {-2, 5}, {-0.5, 7}};
  for (const auto& t : cases) {
    SCOPED_TRACE(std::to_string(t.bound) + " " + std::to_string(t.points));
    WindowRule rule;
    rule.kind = WindowRule::Kind::Minimum;
    rule.bound = t.bound;
    rule.points = t.points;
    const FitResult r = Fit(s, rule);
    EXPECT_STREQ(r.window, "min");
    EXPECT_EQ(r.points_used, static_cast<size_t>(t.points));
    // The least N_CV at or above the bound, where the window is centred.
    double best = 1e300, at = 0;
    for (double v : s.v)
      if (v >= t.bound && local_n(v) < best) {
        best = local_n(v);
        at = v;
      }
    EXPECT_NEAR((r.from + r.to) / 2, at, 0.051);
    EXPECT_GE(r.from, t.bound - 0.05 * (t.points / 2) - 1e-9);
    EXPECT_TRUE(r.doping_window_spread.has_value());
  }
  WindowRule beyond;
  beyond.kind = WindowRule::Kind::Minimum;
  beyond.bound = 1;
  try {
    Fit(s, beyond);
    ADD_FAILURE() << "no error";
  } catch (const EFitError& e) {
    EXPECT_EQ(e.Message(), "no local N_CV at V >= 1 V to place the window at its minimum");
  }
}

}  // namespace
}  // namespace cv
