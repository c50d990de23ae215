#include "fitting/mos.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "fitting/local_fits.h"
#include "fitting/mos_charge.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

using mos_charge::BendAt;
using mos_charge::G;
using mos_charge::GPrime;
using mos_charge::HighFrequencyGPrime;

std::string Percent(double fraction) {
  return ShortestText(std::round(fraction * 1000) / 10) + " %";
}

// A curve in the p-type frame: V' = V for p, -V for n, ascending, C > 0.
struct Frame {
  std::vector<double> v, c, g;
};

Frame Sorted(const MosCurve& curve, double sign) {
  const size_t n = std::min(curve.voltage.size(), curve.capacitance.size());
  const bool with_g = curve.conductance.size() == n;
  std::vector<size_t> order;
  for (size_t i = 0; i < n; ++i)
    if (std::isfinite(curve.voltage[i]) && curve.capacitance[i] > 0 &&
        std::isfinite(curve.capacitance[i]) && (!with_g || std::isfinite(curve.conductance[i])))
      order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return sign * curve.voltage[a] < sign * curve.voltage[b];
  });
  Frame f;
  for (size_t i : order) {
    f.v.push_back(sign * curve.voltage[i]);
    f.c.push_back(curve.capacitance[i]);
    if (with_g) f.g.push_back(curve.conductance[i]);
  }
  return f;
}

// What the physics needs, per area, in SI units.
struct Device {
  double kt;             // kT/q, V
  double q, eps_s, cox;  // C, F/m, F/m²
  double ni;
  // The doping's consequences.
  double N = 0, lambda = 0, L_D = 0, phi_F = 0;
  void SetDoping(double n) {
    N = n;
    lambda = (ni / N) * (ni / N);
    L_D = std::sqrt(eps_s * kt / (q * N));
    phi_F = kt * std::log(N / ni);
  }
  // |Qs| at ψs (p frame), C/m², and V' - V'_FB of the ideal device there.
  double Charge(double psi) const { return eps_s * kt / L_D * std::fabs(G(psi / kt, lambda)); }
  double Gate(double psi) const { return psi + std::copysign(Charge(psi), psi) / cox; }
  double C_FB() const {
    const double cd = eps_s / L_D;
    return cox * cd / (cox + cd);
  }
};

// Maserjian's extrapolation: √(|dC/dV|/C³) against 1/C is a straight line
// in accumulation (Cs ∝ e^(-qψs/2kT)) that reaches zero at 1/Cox.
struct Extrapolation {
  double Cox, stderr_;
  bool short_run;
};

// `scale`: L_D/(εs A), with which the line is straightened; 0 where unknown.
// The points of Maserjian's line: x = 1/C, y = √(|dC/dV|/C³), and the
// accumulation side's indices. Throws EFitError for a junction's curve or
// one without accumulation.
struct MaserjianPoints {
  std::vector<double> x, y;
  std::vector<size_t> side;
  size_t k;  // the slopes' half-window, points
};

MaserjianPoints PointsOf(const Frame& f, size_t k) {
  const size_t n = f.v.size();
  std::vector<double> slope(n), x(n), y(n);
  size_t steepest = 0;
  for (size_t i = 0; i < n; ++i) {
    slope[i] = LocalQuadratic(f.v, f.c, i, k)[1];
    if (slope[i] < slope[steepest]) steepest = i;
    x[i] = 1 / f.c[i];
    y[i] = slope[i] < 0 ? std::sqrt(-slope[i] / (f.c[i] * f.c[i] * f.c[i])) : 0;
  }
  // The accumulation side's slopes again by cubics over windows no wider
  // than 0.4 of the distance to the steepest point.
  const double step = (f.v[n - 1] - f.v[0]) / static_cast<double>(n - 1);
  std::vector<size_t> side;
  for (size_t i = 0; i < steepest; ++i) {
    const size_t reach = static_cast<size_t>(0.4 * (f.v[steepest] - f.v[i]) / step);
    slope[i] = LocalCubicSlope(f.v, f.c, i, std::clamp<size_t>(reach, 2, k));
    y[i] = slope[i] < 0 ? std::sqrt(-slope[i] / (f.c[i] * f.c[i] * f.c[i])) : 0;
    if (slope[i] < 0) side.push_back(i);
  }
  if (steepest < 3)
    throw EFitError(
        "the curve looks like a junction, not a MOS capacitor: C rises ever more steeply towards "
        "its largest value, with no approach to a plateau (or the sweep stops far short of "
        "accumulation)");
  if (side.size() < 3)
    throw EFitError("no accumulation: C does not approach a plateau on the accumulation side (" +
                    std::to_string(side.size()) +
                    " points fall towards the depletion); the sweep must " +
                    "reach further into accumulation");
  return {std::move(x), std::move(y), std::move(side), k};
}

Extrapolation Maserjian(const Frame& f, const MaserjianPoints& points, double scale) {
  const std::vector<double>&x = points.x, &y = points.y;
  const std::vector<size_t>& side = points.side;
  double cmax = 0;
  for (double c : f.c) cmax = std::max(cmax, c);
  double cox = cmax;
  std::vector<size_t> chosen;
  LineFit line;
  bool short_run = false;
  for (int pass = 0; pass < 6; ++pass) {
    // Accumulation proper: Cs = 1/(1/C - 1/Cox) at least 3 Cox and `min_cs`.
    std::vector<size_t> next;
    for (size_t i : side)
      if ((x[i] - 1 / cox) * 3 * cox <= 1) next.push_back(i);
    short_run = next.size() < 5;
    if (short_run) {
      next = side;
      std::sort(next.begin(), next.end(), [&](size_t a, size_t b) { return f.c[a] > f.c[b]; });
      next.resize(std::min<size_t>(5, next.size()));
      std::sort(next.begin(), next.end());
    }
    if (next == chosen && pass > 0) break;
    chosen = next;
    // y's error goes as 1/y: weights y² from the line of the pass before.
    std::vector<double> w, yc = y;
    line = FitWeightedLine(x, y, chosen);
    for (int again = 0; again < (scale > 0 ? 5 : 2); ++again) {
      if (scale > 0 && line.intercept < 0 && line.slope > 0) {
        const double x0 = -line.intercept / line.slope;
        for (size_t i : chosen) yc[i] = x[i] > x0 ? y[i] / BendAt(scale / (x[i] - x0)) : y[i];
      }
      w.clear();
      double top = 0;
      for (size_t i : chosen) top = std::max(top, line.intercept + line.slope * x[i]);
      for (size_t i : chosen) {
        const double fitted = std::max(line.intercept + line.slope * x[i], 0.05 * top);
        w.push_back(fitted * fitted);
      }
      if (!(top > 0)) break;
      line = FitWeightedLine(x, yc, chosen, w);
    }
    const double next_cox = -line.slope / line.intercept;
    if (!(line.slope > 0) || !(line.intercept < 0) || !(next_cox < 10 * cmax))
      throw EFitError(
          "the curve looks like a junction, not a MOS capacitor: √(|dC/dV|/C³) does not fall "
          "to zero towards an oxide capacitance (its line meets zero at " +
          (line.slope > 0 && line.intercept < 0 ? "Cox = " + ShortestText(next_cox) + " F, "
                                                : std::string("no positive Cox, ")) +
          "against " + ShortestText(cmax) + " F measured); fit it with cvsweep fit");
    cox = next_cox;
  }
  const double a = line.intercept, b = line.slope;
  const double var_x0 = line.var_intercept / (b * b) + a * a * line.var_slope / (b * b * b * b) -
                        2 * a * line.covariance / (b * b * b);
  // Neighbouring slopes share their points: the line's error is that of
  // about one point in 2k + 1.
  const double inflate = static_cast<double>(2 * points.k + 1);
  return {cox, cox * cox * std::sqrt(std::max(0.0, var_x0) * inflate), short_run};
}

// Where C of the p frame (falling with V') crosses `target` from above, by
// a local quadratic; and its standard error from the curve's scatter there.
std::pair<double, double> Crossing(const Frame& f, double target, size_t k) {
  size_t i = 0;
  while (i < f.c.size() && f.c[i] >= target) ++i;
  if (i == 0 || i == f.c.size())
    throw EFitError("C never crosses the flat-band capacitance " + ShortestText(target) +
                    " F: the curve does not pass through flat band");
  const size_t centre = target - f.c[i] < f.c[i - 1] - target ? i : i - 1;
  const auto q = LocalQuadratic(f.v, f.c, centre, k);
  // Newton from the straight line between the two points around the crossing.
  double d = f.v[i - 1] - f.v[centre] +
             (target - f.c[i - 1]) * (f.v[i] - f.v[i - 1]) / (f.c[i] - f.c[i - 1]);
  for (int it = 0; it < 4; ++it) {
    const double value = q[0] + q[1] * d + q[2] * d * d, slope = q[1] + 2 * q[2] * d;
    if (!(slope < 0)) break;
    d -= (value - target) / slope;
  }
  double ss = 0;
  size_t m = 0;
  const size_t lo = centre >= k ? centre - k : 0, hi = std::min(f.v.size() - 1, centre + k);
  for (size_t j = lo; j <= hi; ++j, ++m) {
    const double dx = f.v[j] - f.v[centre], r = f.c[j] - (q[0] + q[1] * dx + q[2] * dx * dx);
    ss += r * r;
  }
  const double sigma_c = std::sqrt(ss / std::max<double>(1, static_cast<double>(m) - 3) / m);
  return {f.v[centre] + d, sigma_c / std::fabs(q[1] + 2 * q[2] * d)};
}

}  // namespace

MosResult AnalyzeMos(const MosCurve& high, const MosCurve* low, const MosOptions& o) {
  if (o.area && !(*o.area > 0 && std::isfinite(*o.area))) throw EFitError("the area must be > 0");
  if (!(o.eps_ox > 0) || !(o.eps_s > 0)) throw EFitError("the permittivities must be > 0");
  if (!(o.ni > 0) || !(o.temperature > 0)) throw EFitError("ni and the temperature must be > 0");
  if (o.type && *o.type != 'n' && *o.type != 'p') throw EFitError("the type is n or p");
  MosResult r;
  Frame up = Sorted(high, 1);
  const size_t n = up.v.size();
  if (n < 8) throw EFitError("fewer than 8 usable points (" + std::to_string(n) + ")");
  const size_t ends = std::max<size_t>(3, n / 20);

  // Series resistance from strong accumulation (C and G parallel): there the
  // device is Rs in series with almost Cox, and D = G/(ωC) is ωRsCox. That
  // end has the larger D, as it has the larger true C.
  if (!up.g.empty()) {
    if (!high.frequency || !(*high.frequency > 0)) {
      r.why.push_back(
          "G is given without the measuring frequency: no series-resistance correction");
    } else {
      const double w = 2 * M_PI * *high.frequency;
      auto median_d = [&](size_t first) {
        std::vector<double> d;
        for (size_t i = first; i < first + ends; ++i) d.push_back(up.g[i] / (w * up.c[i]));
        std::nth_element(d.begin(), d.begin() + ends / 2, d.end());
        return d[ends / 2];
      };
      const double d_low = median_d(0), d_high = median_d(n - ends);
      const bool low_end = o.type ? *o.type == 'p' : d_low >= d_high;
      const double d = low_end ? d_low : d_high;
      if (d > 10)
        throw EFitError(
            "ωRsCox = " + ShortestText(d) +
            " in accumulation: the series-resistance correction is ill-conditioned above 10 "
            "(C measured is Cox/(1 + (ωRsCox)²) and every error is multiplied); measure at a "
            "lower frequency");
      double rs = 0;
      for (size_t i = low_end ? 0 : n - ends, j = 0; j < ends; ++i, ++j)
        rs += up.g[i] / (up.g[i] * up.g[i] + w * w * up.c[i] * up.c[i]);
      rs /= static_cast<double>(ends);
      for (size_t i = 0; i < n; ++i) {
        const double y2 = up.g[i] * up.g[i] + w * w * up.c[i] * up.c[i];
        const double a = up.g[i] - y2 * rs;
        const double den = a * a + w * w * up.c[i] * up.c[i];
        up.c[i] = y2 * up.c[i] / den;
        up.g[i] = y2 * a / den;
      }
      r.Rs = rs;
      r.corrected = true;
    }
  }

  // The type: p-type accumulates at negative gate voltage, so C is high at
  // the low-V end.
  {
    const size_t m = std::max<size_t>(3, n / 7);
    std::vector<double> first(up.c.begin(), up.c.begin() + m), last(up.c.end() - m, up.c.end());
    std::nth_element(first.begin(), first.begin() + m / 2, first.end());
    std::nth_element(last.begin(), last.begin() + m / 2, last.end());
    r.type = o.type ? *o.type : first[m / 2] > last[m / 2] ? 'p' : 'n';
    r.type_from_shape = !o.type;
  }
  const double sign = r.type == 'p' ? 1 : -1;
  Frame f = std::move(up);
  if (sign < 0) {
    std::reverse(f.v.begin(), f.v.end());
    std::reverse(f.c.begin(), f.c.end());
    std::reverse(f.g.begin(), f.g.end());
    for (double& v : f.v) v = -v;
  }
  const double q = o.constants.elementary_charge, e0 = o.constants.vacuum_permittivity;

  const size_t k = std::clamp<size_t>(n / 50, 2, 10);
  r.Cmax = *std::max_element(f.c.begin(), f.c.end());
  r.Cmin = *std::min_element(f.c.begin(), f.c.end());
  const MaserjianPoints points = PointsOf(f, k);
  Extrapolation ex = Maserjian(f, points, 0);
  auto take_cox = [&] {
    r.Cox = ex.Cox;
    r.Cox_stderr = ex.stderr_;
    r.long_extrapolation = ex.short_run || ex.Cox > 1.05 * r.Cmax;
  };
  take_cox();
  if (r.type_from_shape)
    r.why.push_back(std::string("type ") + r.type + " from the curve's shape: accumulation at " +
                    (r.type == 'p' ? "negative" : "positive") + " V");
  if (r.Cmin > 0.95 * r.Cox)
    throw EFitError("no depletion: C falls by less than 5 % below Cox (" + ShortestText(r.Cox) +
                    " F)");
  auto say_extrapolation = [&] {
    if (r.long_extrapolation)
      r.why.push_back("the extrapolation to Cox is long: Cox is " + Percent(r.Cox / r.Cmax - 1) +
                      " above the largest C measured, as the sweep ends before the accumulation "
                      "plateau (C still rises " +
                      Percent(std::fabs(f.c[0] / f.c[1] - 1)) + " a step at its end)");
  };
  if (!o.area) {
    say_extrapolation();
    r.why.push_back("no area: tox, N, the flat band and the threshold need it (--area)");
    return r;
  }
  const double A = *o.area;
  Device dev{kBoltzmann * o.temperature / q, q, o.eps_s * e0, r.Cox / A, o.ni};

  // The depletion line: 1/C² = 1/Cox² + 2 (V' - V'_FB - kT/q)/(q εs N), per area.
  std::vector<double> inv(n);
  for (size_t i = 0; i < n; ++i) inv[i] = (A / f.c[i]) * (A / f.c[i]);
  std::vector<size_t> window;
  auto slope_doping = [&](const std::vector<double>& x, const std::vector<double>& y) {
    if (window.size() < 3)
      throw EFitError("no depletion window: " + std::to_string(window.size()) +
                      " points between flat band and inversion");
    const LineFit line = FitWeightedLine(x, y, window);
    if (!(line.slope > 0)) throw EFitError("1/C² does not rise through depletion");
    dev.SetDoping(2 / (q * dev.eps_s * line.slope));
    r.N_stderr = dev.N * std::sqrt(line.var_slope) / line.slope;
  };
  // The window where the depletion line holds: ψs from 6 kT/q (the majority
  // carriers' tail) to 5 kT/q short of 2φF (the minority carriers').
  auto in_window = [&](double psi) {
    return psi >= 6 * dev.kt && psi <= 2 * dev.phi_F - 5 * dev.kt;
  };
  auto doping_against_v = [&] {
    const double base = 1 / (dev.cox * dev.cox);
    const double span = (A / r.Cmin) * (A / r.Cmin) - base;
    window.clear();
    for (size_t i = 0; i < n; ++i)
      if (inv[i] - base >= 0.2 * span && inv[i] - base <= 0.6 * span) window.push_back(i);
    slope_doping(f.v, inv);
    // ψs of each point from 1/Cs² = (1/C - 1/Cox)² = 2 (ψs - kT/q)/(q εs N).
    for (int pass = 0; pass < 4; ++pass) {
      std::vector<size_t> next;
      for (size_t i = 0; i < n; ++i)
        if (in_window(dev.kt + q * dev.eps_s * dev.N / 2 * std::pow(A / f.c[i] - 1 / dev.cox, 2)))
          next.push_back(i);
      if (next.size() < 3 || next == window) break;
      window = next;
      slope_doping(f.v, inv);
    }
  };
  doping_against_v();
  // Cox again with Maserjian's line straightened by the exact charge, which
  // the doping now gives.
  ex = Maserjian(f, points, dev.L_D / (dev.eps_s * A));
  take_cox();
  say_extrapolation();
  dev.cox = r.Cox / A;
  doping_against_v();
  r.tox = o.eps_ox * e0 / dev.cox;

  const size_t kfb = std::clamp<size_t>(n / 100, 2, 6);
  auto flat_band = [&] {
    const double cfb = A * dev.C_FB();
    const auto [v, sigma] = Crossing(f, cfb, kfb);
    // C_FB's own error, from Cox's and N's.
    const double cd = dev.eps_s / dev.L_D * A, cox = r.Cox;
    const double dc = std::hypot(std::pow(cd / (cox + cd), 2) * r.Cox_stderr,
                                 std::pow(cox / (cox + cd), 2) * cd * *r.N_stderr / (2 * dev.N));
    const size_t near = std::min(
        n - 1, static_cast<size_t>(std::lower_bound(f.v.begin(), f.v.end(), v) - f.v.begin()));
    const double slope = LocalQuadratic(f.v, f.c, near, kfb)[1];
    r.C_FB = cfb;
    r.V_FB = v;
    r.V_FB_stderr = std::hypot(sigma, dc / std::fabs(slope));
  };
  flat_band();

  // Berglund: ψs(V') = ∫ (1 - C_lf/Cox) dV' from flat band, on the
  // high-frequency curve's voltages within the common range. Against ψs the
  // straight line is 1/Cs² = (1/C - 1/Cox)² = 2 (ψs - kT/q)/(q εs N).
  std::vector<size_t> common;
  std::vector<double> psi(n, NAN), clf(n, NAN);
  if (low) {
    const Frame lf = Sorted(*low, sign);
    if (lf.v.size() < 3) throw EFitError("the low-frequency curve has fewer than 3 usable points");
    const double from = std::max(lf.v.front(), f.v.front()), to = std::min(lf.v.back(), f.v.back());
    for (size_t i = 0; i < n; ++i)
      if (f.v[i] >= from && f.v[i] <= to) common.push_back(i);
    if (common.size() < 3)
      throw EFitError("the low- and high-frequency curves have no voltage range in common (" +
                      ShortestText(sign * lf.v.front()) + " to " +
                      ShortestText(sign * lf.v.back()) + " V against " +
                      ShortestText(sign * f.v.front()) + " to " + ShortestText(sign * f.v.back()) +
                      " V)");
    std::vector<double> phi(n, NAN);
    double sum = 0;
    for (size_t j = 0; j < common.size(); ++j) {
      const size_t i = common[j];
      clf[i] = Interpolate(lf.v, lf.c, f.v[i]);
      if (j > 0) {
        const size_t h = common[j - 1];
        sum += (f.v[i] - f.v[h]) * (1 - (clf[i] + clf[h]) / (2 * r.Cox));
      }
      phi[i] = sum;
    }
    std::vector<double> cv, cp;
    for (size_t i : common) {
      cv.push_back(f.v[i]);
      cp.push_back(phi[i]);
    }
    if (*r.V_FB < cv.front() || *r.V_FB > cv.back())
      throw EFitError("the low-frequency curve does not reach the flat band (V_FB " +
                      ShortestText(sign * *r.V_FB) + " V)");
    std::vector<double> cs2(n);
    for (size_t i = 0; i < n; ++i) cs2[i] = std::pow(A / f.c[i] - 1 / dev.cox, 2);
    for (int pass = 0; pass < 4; ++pass) {
      const double offset = Interpolate(cv, cp, *r.V_FB);
      for (size_t i : common) psi[i] = phi[i] - offset;
      window.clear();
      for (size_t i : common)
        if (in_window(psi[i])) window.push_back(i);
      slope_doping(psi, cs2);
      flat_band();
    }
    r.berglund = true;
    r.why.push_back("N against ψs of the low-frequency curve (Berglund's integral)");
  }

  const DitMethod method =
      o.dit == DitMethod::Auto ? (low ? DitMethod::HighLow : DitMethod::None) : o.dit;
  // Terman: the ideal high-frequency curve needs N free of the traps'
  // stretch: from the floor, Cs_min = (εs/L_D) y(λ) in strong inversion,
  // exactly. ψs(V') then comes from C on the ideal curve.
  std::vector<double> pv, pp;
  if (method == DitMethod::Terman) {
    // The floor: the mean of the inversion end where it is flat, as the
    // least C alone is biased low by its noise.
    double floor = 0;
    size_t flat = 0;
    for (size_t i = n; i-- > 0 && f.c[i] <= 1.02 * r.Cmin && flat < std::max<size_t>(5, n / 10);)
      floor += f.c[i], ++flat;
    floor = flat >= 3 ? floor / static_cast<double>(flat) : r.Cmin;
    const double cs_min = 1 / (A / floor - 1 / dev.cox);
    for (int it = 0; it < 8; ++it) {
      const double y = HighFrequencyGPrime(std::log(1 / dev.lambda) + 12, dev.lambda);
      dev.SetDoping(std::pow(cs_min / y, 2) * dev.kt /
                    (dev.eps_s * q));  // (εs/L_D)² = εs q N/(kT/q)
    }
    // N ∝ Cs_min², and Cs_min moves with Cox as Cs_min²/Cox².
    r.N_stderr = dev.N * 2 * cs_min / (dev.cox * dev.cox) * r.Cox_stderr / A;
    flat_band();
    r.why.push_back("Terman: N from the high-frequency floor, the ideal curve from it");
    const double cs_hi = dev.eps_s / dev.L_D * GPrime(2 * dev.phi_F / dev.kt + 2, 0);
    const double cs_lo = dev.eps_s / dev.L_D * GPrime(1e-3, 0);
    for (size_t i = 0; i < n; ++i) {
      const double cs = 1 / (A / f.c[i] - 1 / dev.cox);
      // Depletion: Cs falls with ψs; λ = 0 is the high-frequency curve there.
      if (!(cs_hi < cs && cs < cs_lo)) continue;
      double lo = 1e-3, hi = 2 * dev.phi_F / dev.kt + 2;
      for (int it = 0; it < 60; ++it) {
        const double mid = (lo + hi) / 2;
        (dev.eps_s / dev.L_D * GPrime(mid, 0) > cs ? lo : hi) = mid;
      }
      pv.push_back(f.v[i]);
      pp.push_back(dev.kt * (lo + hi) / 2);
    }
  }
  r.N = dev.N;
  r.L_D = dev.L_D;
  r.phi_F = dev.phi_F;
  r.N_window = {sign * f.v[window.front()], sign * f.v[window.back()]};
  if (sign < 0) std::swap((*r.N_window)[0], (*r.N_window)[1]);

  // V_T and V_midgap: where ψs = 2φF and φF; from ψs(V') where it is known
  // there, else on the ideal curve from V_FB.
  auto gate_at = [&](double target) {
    if (r.berglund && psi[common.front()] <= target && psi[common.back()] >= target) {
      std::vector<double> ps, vs;
      for (size_t i : common) {
        ps.push_back(psi[i]);
        vs.push_back(f.v[i]);
      }
      return Interpolate(ps, vs, target);
    }
    if (pp.size() >= 3 && pp.front() <= target && pp.back() >= target)
      return Interpolate(pp, pv, target);
    return *r.V_FB + dev.Gate(target);
  };
  r.V_T = sign * gate_at(2 * dev.phi_F);
  r.V_midgap = sign * gate_at(dev.phi_F);
  r.V_FB = sign * *r.V_FB;
  if (o.phi_ms) {
    r.Q_ox = dev.cox * (*o.phi_ms - *r.V_FB);
    r.N_ox = *r.Q_ox / q;
  }

  // Interface traps over depletion, short of the minority carriers' response.
  auto keep = [&](double p, double dit) {
    r.dit_psi.push_back(sign * p);
    r.dit_E.push_back(sign * (p - dev.phi_F));
    r.dit.push_back(dit);
  };
  auto trap_range = [&](double p) { return p >= 2 * dev.kt && p <= 2 * dev.phi_F - 5 * dev.kt; };
  if (method == DitMethod::HighLow) {
    if (!low) throw EFitError("the high-low method needs the low-frequency curve");
    for (size_t i : common) {
      if (!trap_range(psi[i]) || !(clf[i] < r.Cox) || !(f.c[i] < r.Cox)) continue;
      const double cit = 1 / (A / clf[i] - 1 / dev.cox) - 1 / (A / f.c[i] - 1 / dev.cox);
      keep(psi[i], cit / q);
    }
    r.dit_method = "high-low";
  } else if (method == DitMethod::Terman) {
    // dV'/dψs = 1 + (Cs + Cit)/Cox, the slope from a local quadratic.
    const size_t kt_window = std::clamp<size_t>(n / 25, 3, 20);
    for (size_t j = 0; j < pv.size(); ++j) {
      if (!trap_range(pp[j])) continue;
      const double dpsi = LocalCubicSlope(pv, pp, j, kt_window);
      if (!(dpsi > 0)) continue;
      const double cs = dev.eps_s / dev.L_D * GPrime(pp[j] / dev.kt, 0);
      keep(pp[j], (dev.cox * (1 / dpsi - 1) - cs) / q);
    }
    r.dit_method = "terman";
  }
  return r;
}

void DitByConductance(std::span<const MosCurve> curves, const MosOptions& o, MosResult& r) {
  if (curves.size() < 3)
    throw EFitError("the conductance method needs curves at 3 or more frequencies");
  if (!o.area) throw EFitError("the conductance method needs the area");
  const double sign = r.type == 'p' ? 1 : -1, q = o.constants.elementary_charge;
  std::vector<Frame> frames;
  std::vector<double> w;
  double from = -INFINITY, to = INFINITY;
  for (const MosCurve& c : curves) {
    if (c.conductance.empty() || !c.frequency)
      throw EFitError("the conductance method needs G and the frequency of every curve");
    frames.push_back(Sorted(c, sign));
    if (frames.back().v.size() < 3) throw EFitError("a curve has fewer than 3 usable points");
    w.push_back(2 * M_PI * *c.frequency);
    from = std::max(from, frames.back().v.front());
    to = std::min(to, frames.back().v.back());
  }
  if (!(from < to)) throw EFitError("the curves have no voltage range in common");
  const Frame& first = frames.front();
  const size_t top = static_cast<size_t>(std::max_element(w.begin(), w.end()) - w.begin());
  r.dit.clear();
  r.dit_E.clear();
  r.dit_psi.clear();
  // The continuum's Gp/ω = q Dit ln(1 + (ωτ)²)/(2ωτ) peaks at 0.40237 q Dit.
  constexpr double kPeak = 0.40237117127470595;
  const double kt = kBoltzmann * o.temperature / q;
  for (double v : first.v) {
    if (v < from || v > to) continue;
    double best = 0;
    for (size_t j = 0; j < frames.size(); ++j) {
      const double c = Interpolate(frames[j].v, frames[j].c, v);
      const double g = Interpolate(frames[j].v, frames[j].g, v);
      const double gp =
          w[j] * r.Cox * r.Cox * g / (g * g + w[j] * w[j] * (r.Cox - c) * (r.Cox - c));
      best = std::max(best, gp);
    }
    // ψs from C of the highest frequency, where the traps no longer follow,
    // on the ideal high-frequency curve (λ = 0 in depletion), as Terman's.
    double psi = NAN, energy = NAN;
    if (r.N) {
      Device dev{kt, q, o.eps_s * o.constants.vacuum_permittivity, r.Cox / *o.area, o.ni};
      dev.SetDoping(*r.N);
      const double c = Interpolate(frames[top].v, frames[top].c, v);
      const double cs = 1 / (*o.area / c - 1 / dev.cox), scale = dev.eps_s / dev.L_D;
      double lo = 1e-3, hi = 2 * dev.phi_F / kt;
      if (!(scale * GPrime(hi, 0) < cs && cs < scale * GPrime(lo, 0))) continue;
      for (int it = 0; it < 60; ++it) {
        const double mid = (lo + hi) / 2;
        (scale * GPrime(mid, 0) > cs ? lo : hi) = mid;
      }
      psi = kt * (lo + hi) / 2;
      if (psi < 2 * kt || psi > 2 * dev.phi_F - 5 * kt) continue;
      energy = psi - dev.phi_F;
    }
    r.dit_E.push_back(sign * energy);
    r.dit_psi.push_back(sign * psi);
    r.dit.push_back(best / (kPeak * q * *o.area));
  }
  r.dit_method = "conductance";
}

bool LooksLikeMos(std::span<const double> voltage, std::span<const double> capacitance) {
  const Frame f = Sorted({voltage, capacitance, {}, std::nullopt}, 1);
  const size_t n = f.v.size();
  if (n < 20) return false;
  const size_t m = std::max<size_t>(4, n / 10);
  // Each end: its relative change across its tenth of the sweep.
  auto end = [&](size_t first) {
    double lo = INFINITY, hi = 0, sum = 0;
    for (size_t i = first; i < first + m; ++i) {
      lo = std::min(lo, f.c[i]);
      hi = std::max(hi, f.c[i]);
      sum += f.c[i];
    }
    return std::pair{sum / m, (hi - lo) / (sum / m)};
  };
  const auto [left, left_change] = end(0);
  const auto [right, right_change] = end(n - m);
  const double high = std::max(left, right), low = std::min(left, right);
  if (!(high > 1.5 * low) || left_change > 0.03 || right_change > 0.03) return false;
  // Between them C passes from one level to the other without coming back.
  size_t reversals = 0;
  const double step = (high - low) * 0.05;
  double last = f.c[0];
  int direction = 0;
  for (double c : f.c) {
    if (std::fabs(c - last) < step) continue;
    const int d = c > last ? 1 : -1;
    reversals += direction != 0 && d != direction;
    direction = d;
    last = c;
  }
  return reversals == 0;
}

}  // namespace cv
