#include "fitting/fit_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxT = 2.5;   // a term is significant from here
constexpr double kBand = 0.10;  // N_CV may vary this much across a straight run
// The windows whose spread is stated: those the rule would take with a band
// this much wider, at least a third as wide as the chosen one and within
// half its width of it. They show where N moves as the window strays from the
// flattest part.
constexpr double kNearBand = 0.25;
// A run over which 1/C² changes by less than this part of its value is a
// plateau (saturation, a layer depleted through), not a depletion line: its
// V0 lies many widths away.
constexpr double kLeastChange = 0.2;
constexpr double kSpreadSigmas = 2.5;
constexpr size_t kMinRun = 5;
constexpr double kPrecise = 0.05;  // a local N_CV this precise takes part in the band

// The relative scatter of y about a smooth curve at each point: each
// point's distance to the chord of its neighbours, scaled to one point's
// standard deviation, as a root mean square over the 17 points around it
// (instruments' ranges make the noise differ along a curve), and at least
// the whole curve's (a robust spread: quantisation's noise comes in rare
// steps that a few points may miss). At least 1e-12, so that a curve exact
// to rounding has a noise.
std::vector<double> NoiseLevels(std::span<const double> v, std::span<const double> y) {
  const size_t n = v.size();
  std::vector<double> sq(n, 0.0), level(n, 1e-12);
  std::vector<bool> has(n, false);
  for (size_t i = 1; i + 1 < n; ++i) {
    const double h1 = v[i] - v[i - 1], h2 = v[i + 1] - v[i];
    if (!(h1 > 0) || !(h2 > 0)) continue;
    const double chord = (y[i - 1] * h2 + y[i + 1] * h1) / (h1 + h2);
    // Var(y_i - chord) = σ² (1 + (h1² + h2²) / (h1 + h2)²) for independent errors.
    const double k2 = 1 + (h1 * h1 + h2 * h2) / ((h1 + h2) * (h1 + h2));
    const double r = (y[i] - chord) / y[i];
    if (!std::isfinite(r)) continue;
    sq[i] = r * r / k2;
    has[i] = true;
  }
  std::vector<double> all;
  for (size_t i = 0; i < n; ++i)
    if (has[i]) all.push_back(std::sqrt(sq[i]));
  double overall = 1e-12;
  if (!all.empty()) {
    auto middle = all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2);
    std::nth_element(all.begin(), middle, all.end());
    overall = std::max(overall, 1.4826 * *middle);  // a normal error's median |e|
  }
  std::fill(level.begin(), level.end(), overall);
  constexpr size_t kReach = 8;
  for (size_t i = 0; i < n; ++i) {
    double sum = 0;
    size_t count = 0;
    for (size_t j = i >= kReach ? i - kReach : 0; j <= i + kReach && j < n; ++j)
      if (has[j]) {
        sum += sq[j];
        ++count;
      }
    if (count) level[i] = std::max(overall, std::sqrt(sum / static_cast<double>(count)));
  }
  return level;
}

// A straight line through the points [a, b] with the standard errors of its
// slope and its zero, V0 = -intercept / slope; the scatter is the larger of
// the residuals' and the measured noise's.
struct RunLine {
  double from = 0, to = 0, mean = 0;  // the run's ends (V) and mean y
  double slope = 0, built_in = 0;
  double slope_rel_err = kInf, built_in_err = kInf;
};

// Lines over any run in constant time, from running sums of the points
// (x about the curve's middle, y in units of its largest value, so that the
// sums keep their digits).
class RunLines {
 public:
  RunLines(std::span<const double> v, std::span<const double> y, std::span<const double> noise)
      : v_(v), centre_((v.front() + v.back()) / 2) {
    unit_ = 0;
    for (double value : y) unit_ = std::max(unit_, std::fabs(value));
    if (!(unit_ > 0) || !std::isfinite(unit_)) unit_ = 1;
    const size_t n = v.size();
    for (auto* p : {&x_, &y_, &xx_, &xy_, &yy_, &noise_}) p->assign(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) {
      const double x = v[i] - centre_, z = y[i] / unit_;
      x_[i + 1] = x_[i] + x;
      y_[i + 1] = y_[i] + z;
      xx_[i + 1] = xx_[i] + x * x;
      xy_[i + 1] = xy_[i] + x * z;
      yy_[i + 1] = yy_[i] + z * z;
      noise_[i + 1] = noise_[i] + noise[i] * noise[i] * z * z;
    }
  }

  // The line through the points [a, b].
  RunLine Line(size_t a, size_t b) const {
    const double m = static_cast<double>(b - a + 1);
    auto sum = [&](const std::vector<double>& s) { return s[b + 1] - s[a]; };
    const double mx = sum(x_) / m, my = sum(y_) / m;
    const double sxx = sum(xx_) - m * mx * mx, sxy = sum(xy_) - m * mx * my,
                 syy = sum(yy_) - m * my * my;
    RunLine line;
    line.from = v_[a];
    line.to = v_[b];
    line.mean = my * unit_;
    if (!(sxx > 0)) return line;
    const double slope = sxy / sxx;
    if (!(slope != 0) || !std::isfinite(slope)) return line;
    line.slope = slope * unit_;
    line.built_in = centre_ + mx - my / slope;
    const double ssr = std::max(0.0, syy - slope * sxy);
    const double s2 = std::max(ssr / (m - 2), sum(noise_) / m);
    line.slope_rel_err = std::sqrt(s2 / sxx) / std::fabs(slope);
    // V0 = x̄ - ȳ / slope: its error from the mean's and the slope's, which
    // are independent about the centre.
    const double vm = s2 / m, vb = s2 / sxx;
    line.built_in_err =
        std::sqrt(vm / (slope * slope) + my * my * vb / (slope * slope * slope * slope));
    return line;
  }

 private:
  std::span<const double> v_;
  double centre_, unit_;
  std::vector<double> x_, y_, xx_, xy_, yy_, noise_;
};

// Whether a cubic through the points [a, b] (a quadratic below 7 points),
// weighted 1/y², bends: its quadratic and cubic terms are significant
// together (the orthogonal terms, built by the three-term recurrence) and,
// where the data are precise enough for the band to judge (most points' N_CV
// known to 5 %), the bend matters, its slope varying by more than the band
// over the run: smooth data's small wiggles are significant but harmless,
// while in noisy data significance is all there is to go by. The scatter
// is taken as at least 1e-12 of y, so that a curve exact to rounding counts
// as straight.
struct Bend {
  double t = kInf;          // |t| of the bend, both terms together
  double variation = kInf;  // the largest over the least |slope| of the cubic
  bool precise = false;     // most of the run's local N_CV known to 5 %
  bool Straight(double band) const { return t < kMaxT || (precise && variation <= 1 + band); }
};

// `precise_before[i]`: how many points before i have a local N_CV known to 5 %.
// Room for BendOf's columns, kept from run to run.
struct BendScratch {
  std::vector<double> u, w, r, prev, cur, next, dprev, dcur, dnext, slope;
};

Bend BendOf(std::span<const double> x, std::span<const double> y, size_t a, size_t b,
            std::span<const size_t> precise_before, BendScratch& scratch) {
  const size_t m = b - a + 1;
  const int degree = m >= 7 ? 3 : 2;
  const double mid = (x[a] + x[b]) / 2, half = (x[b] - x[a]) / 2;
  Bend bend;
  bend.precise = 2 * (precise_before[b + 1] - precise_before[a]) > m;
  if (!(half > 0)) return bend;
  // y scaled to about 1, so that 1/y² stays inside the range of doubles.
  const double unit = std::max(std::fabs(y[a]), std::fabs(y[b]));
  if (!(unit > 0) || !std::isfinite(unit)) return bend;
  auto& [u, w, r, prev, cur, next, dprev, dcur, dnext, slope] = scratch;
  for (auto* column : {&u, &w, &r, &next, &dnext}) column->resize(m);
  prev.assign(m, 0.0);
  cur.assign(m, 1.0);
  // The polynomials' derivatives, for the fitted cubic's slope at each point.
  dprev.assign(m, 0.0);
  dcur.assign(m, 0.0);
  slope.assign(m, 0.0);
  for (size_t i = 0; i < m; ++i) {
    u[i] = (x[a + i] - mid) / half;
    r[i] = y[a + i] / unit;
    w[i] = 1 / (r[i] * r[i]);
  }
  double t[4] = {0, 0, 0, 0};
  double norm_prev = 1;
  for (int k = 0; k <= degree; ++k) {
    // The coefficient of p_k, taken off the residual as it goes (modified
    // Gram-Schmidt: the residual stays orthogonal to every term so far).
    double norm = 0, proj = 0, moment = 0;
    for (size_t i = 0; i < m; ++i) {
      norm += w[i] * cur[i] * cur[i];
      proj += w[i] * cur[i] * r[i];
      moment += w[i] * u[i] * cur[i] * cur[i];
    }
    if (!(norm > 0)) return bend;
    const double c = proj / norm;
    for (size_t i = 0; i < m; ++i) {
      r[i] -= c * cur[i];
      slope[i] += c * dcur[i];
    }
    t[k] = std::fabs(c) * std::sqrt(norm);  // divided by the scatter below
    if (k == degree) break;
    const double alpha = moment / norm, beta = k == 0 ? 0 : norm / norm_prev;
    for (size_t i = 0; i < m; ++i) {
      next[i] = (u[i] - alpha) * cur[i] - beta * prev[i];
      dnext[i] = cur[i] + (u[i] - alpha) * dcur[i] - beta * dprev[i];
    }
    std::swap(prev, cur);
    std::swap(cur, next);
    std::swap(dprev, dcur);
    std::swap(dcur, dnext);
    norm_prev = norm;
  }
  double ssr = 0;
  for (size_t i = 0; i < m; ++i) ssr += w[i] * r[i] * r[i];
  const double s = std::sqrt(std::max(ssr / static_cast<double>(m - degree - 1), 1e-24));
  // Both terms at once, as a chi-square of two degrees of freedom put on the
  // scale of one term's |t|: one term's |t| < 2.5 leaves out as much noise
  // (1.2 %) as t2² + t3² < 8.85.
  bend.t =
      degree == 3 ? std::sqrt((t[2] * t[2] + t[3] * t[3]) * (kMaxT * kMaxT / 8.85)) / s : t[2] / s;
  double lo = kInf, hi = 0;
  bool up = false, down = false;
  for (size_t i = 0; i < m; ++i) {
    up |= slope[i] > 0;
    down |= slope[i] < 0;
    lo = std::min(lo, std::fabs(slope[i]));
    hi = std::max(hi, std::fabs(slope[i]));
  }
  bend.variation = up && down ? kInf : hi / lo;
  return bend;
}

// Each point's local slope (a line through it and its neighbours, five
// points, fewer near the ends of a short curve) and that slope's relative
// standard error in the given noise.
struct LocalSlopes {
  std::vector<double> slope, rel_err;
};

LocalSlopes LocalSlopesOf(std::span<const double> v, std::span<const double> y,
                          std::span<const double> noise) {
  const size_t n = v.size(), k = std::min<size_t>(5, n);
  LocalSlopes s;
  s.slope.resize(n);
  s.rel_err.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t a = std::min(i >= k / 2 ? i - k / 2 : 0, n - k);
    // The slope's error in the noise alone (a line through five points
    // has too few residuals to tell its own).
    double squares = 0, sxx = 0, mx = 0, my = 0, sxy = 0;
    for (size_t j = a; j < a + k; ++j) {
      mx += v[j] / static_cast<double>(k);
      my += y[j] / static_cast<double>(k);
    }
    for (size_t j = a; j < a + k; ++j) {
      squares += noise[j] * noise[j] * y[j] * y[j];
      sxx += (v[j] - mx) * (v[j] - mx);
      sxy += (v[j] - mx) * (y[j] - my);
    }
    s.slope[i] = sxx > 0 ? sxy / sxx : 0;
    s.rel_err[i] = sxx > 0 ? std::sqrt(squares / static_cast<double>(k) / sxx) : kInf;
  }
  // Relative to the slope's median over nine points: a noise spike's steep
  // local slope must not pass for a precise one.
  std::vector<double> around;
  for (size_t i = 0; i < n; ++i) {
    around.clear();
    for (size_t j = i >= 4 ? i - 4 : 0; j <= i + 4 && j < n; ++j)
      around.push_back(std::fabs(s.slope[j]));
    auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
    std::nth_element(around.begin(), middle, around.end());
    s.rel_err[i] = *middle > 0 ? s.rel_err[i] / *middle : kInf;
  }
  return s;
}

// For each start a, the last point b such that N_CV over [a, b] keeps to
// the band: one sign of slope, and the largest N less three of its errors at
// most (1 + band) times the smallest plus three of its errors. Only points
// whose local N is known to 5 % take part: in noisier data the band would
// be mostly noise, and the polynomial test sees the bends.
std::vector<size_t> BandEnds(const LocalSlopes& s, double band) {
  const size_t n = s.slope.size();
  std::vector<size_t> end(n);
  for (size_t a = 0; a < n; ++a) {
    double hi = -kInf, lo = kInf;
    int sign = 0;
    size_t b = a;
    for (; b < n; ++b) {
      const double r = s.rel_err[b];
      if (!(r < kPrecise) || !std::isfinite(s.slope[b])) continue;
      if (s.slope[b] == 0) break;  // 1/C² flat where it is known well: no depletion
      const int own = s.slope[b] > 0 ? 1 : -1;
      if (sign == 0) sign = own;
      if (own != sign) break;
      const double local = 1 / std::fabs(s.slope[b]);
      hi = std::max(hi, local * (1 - 3 * r));
      lo = std::min(lo, local * (1 + 3 * r));
      if (hi > lo * (1 + band)) break;
    }
    end[a] = b > a ? b - 1 : a;  // b is the first point that breaks the band
  }
  return end;
}

// The correlation of two windows' fitted slopes, from the points they share:
// cov(b1, b2) = Σ_shared σ_i² (x_i - x̄1)(x_i - x̄2) / (Sxx1 Sxx2) for least
// squares with independent errors σ_i. A window inside another is strongly
// correlated with it, windows apart not at all; their values differ by the
// noise of the points they do not share, which is what the spread discounts.
class Overlap {
 public:
  Overlap(std::span<const double> v, std::span<const double> y, std::span<const double> noise)
      : centre_((v.front() + v.back()) / 2) {
    const size_t n = v.size();
    for (auto* p : {&w0_, &w1_, &w2_, &c1_, &c2_}) p->assign(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) {
      const double x = v[i] - centre_, w = noise[i] * noise[i] * y[i] * y[i];
      w0_[i + 1] = w0_[i] + w;
      w1_[i + 1] = w1_[i] + w * x;
      w2_[i + 1] = w2_[i] + w * x * x;
      c1_[i + 1] = c1_[i] + x;
      c2_[i + 1] = c2_[i] + x * x;
    }
  }
  // The correlation of the slopes over [a1, b1] and [a2, b2].
  double Correlation(size_t a1, size_t b1, size_t a2, size_t b2) const {
    const double m1 = Mean(a1, b1), m2 = Mean(a2, b2);
    const size_t a = std::max(a1, a2), b = std::min(b1, b2);
    if (a > b) return 0;
    const double shared = Moment(a, b, m1, m2);
    const double own1 = Moment(a1, b1, m1, m1), own2 = Moment(a2, b2, m2, m2);
    const double rho = shared / std::sqrt(own1 * own2);
    return std::isfinite(rho) ? std::clamp(rho, -1.0, 1.0) : 0;
  }

 private:
  double Mean(size_t a, size_t b) const {
    return (c1_[b + 1] - c1_[a]) / static_cast<double>(b - a + 1);
  }
  // Σ w (x - p)(x - q) over [a, b].
  double Moment(size_t a, size_t b, double p, double q) const {
    const double s0 = w0_[b + 1] - w0_[a], s1 = w1_[b + 1] - w1_[a], s2 = w2_[b + 1] - w2_[a];
    return s2 - (p + q) * s1 + p * q * s0;
  }
  double centre_;
  std::vector<double> w0_, w1_, w2_, c1_, c2_;
};

// The standard error of the difference of two values with errors e1, e2
// and correlation rho.
double Apart(double e1, double e2, double rho) {
  return std::sqrt(std::max(0.0, e1 * e1 + e2 * e2 - 2 * rho * e1 * e2));
}

// How far a window's N (relative) and V0 are from the chosen one's, beyond
// what the noise explains.
struct Spread {
  double doping = 0, built_in = 0;
  void Add(const RunLine& chosen, const RunLine& other, double rho) {
    // A window whose line runs the other way holds no depletion layer.
    if (!std::isfinite(other.slope_rel_err) || !(other.slope * chosen.slope > 0)) return;
    const double ratio = chosen.slope / other.slope;  // N_other / N_chosen, > 0
    const double dn = std::fabs(ratio - 1) -
                      kSpreadSigmas * ratio * Apart(other.slope_rel_err, chosen.slope_rel_err, rho);
    const double dv = std::fabs(other.built_in - chosen.built_in) -
                      kSpreadSigmas * Apart(other.built_in_err, chosen.built_in_err, rho);
    // Rounding in the sums differs between windows by about 1e-10 of N.
    if (dn > 1e-10) doping = std::max(doping, dn);
    if (dv > 1e-10 * std::fabs(chosen.built_in)) built_in = std::max(built_in, dv);
  }
};

std::string Times(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, ratio < 100 ? "%.2g" : "%.3g", ratio);
  return text;
}

[[noreturn]] void NoStraightRun(const LocalSlopes& s) {
  double lo = kInf, hi = 0;
  for (double slope : s.slope)
    if (std::isfinite(slope) && slope != 0) {
      lo = std::min(lo, 1 / std::fabs(slope));
      hi = std::max(hi, 1 / std::fabs(slope));
    }
  throw EFitError((hi > 0 && std::isfinite(lo)
                       ? "N varies " + Times(hi / lo) + "× across the curve; "
                       : std::string()) +
                  "no straight run: give the fit window");
}

ChosenWindow WidestStraightRun(std::span<const double> v, std::span<const double> y) {
  const size_t n = v.size();
  ChosenWindow chosen;
  chosen.last = n - 1;
  if (n <= kMinRun) return chosen;
  const std::vector<double> noise = NoiseLevels(v, y);
  const LocalSlopes local = LocalSlopesOf(v, y, noise);
  const std::vector<size_t> band_end = BandEnds(local, kBand);
  const std::vector<size_t> near_end = BandEnds(local, kNearBand);
  std::vector<size_t> precise_before(n + 1, 0);
  for (size_t i = 0; i < n; ++i)
    precise_before[i + 1] = precise_before[i] + (local.rel_err[i] < kPrecise);
  // Runs start and end at up to 128 evenly spread points.
  constexpr size_t kGrid = 128;
  std::vector<size_t> ends;
  const size_t g = std::min(n, kGrid);
  for (size_t k = 0; k < g; ++k) ends.push_back(g == n ? k : (k * (n - 1) + (g - 1) / 2) / (g - 1));
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  struct Run {
    size_t a, b;
    bool in_band;  // else only near it
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < ends.size(); ++i)
    for (size_t j = i + 1; j < ends.size() && ends[j] <= near_end[ends[i]]; ++j)
      if (ends[j] - ends[i] + 1 >= kMinRun)
        runs.push_back({ends[i], ends[j], ends[j] <= band_end[ends[i]]});
  std::stable_sort(runs.begin(), runs.end(),
                   [](const Run& l, const Run& r) { return l.b - l.a > r.b - r.a; });
  // A depletion line: its slope significant (noise about a level has a slope
  // within its errors), and 1/C² changing along it.
  const auto depletion = [&](const RunLine& line) {
    return line.slope != 0 && line.slope_rel_err * kMaxT < 1 &&
           std::fabs(line.slope) * (line.to - line.from) >= kLeastChange * std::fabs(line.mean);
  };
  const RunLines lines(v, y, noise);
  BendScratch scratch;
  // The widest straight run; among equally wide ones the straightest.
  bool found = false;
  double best_t = kInf;
  for (const Run& run : runs) {
    if (found && run.b - run.a < chosen.last - chosen.first) break;
    if (!run.in_band) continue;
    const Bend bend = BendOf(v, y, run.a, run.b, precise_before, scratch);
    if (bend.Straight(kBand) && bend.t < best_t && depletion(lines.Line(run.a, run.b))) {
      best_t = bend.t;
      chosen.first = run.a;
      chosen.last = run.b;
      found = true;
    }
  }
  if (!found) NoStraightRun(local);
  // The spread over the runs near the band. A run is tested for
  // straightness only where its line would widen the spread.
  const RunLine line = lines.Line(chosen.first, chosen.last);
  const Overlap overlap(v, y, noise);
  Spread spread;
  const size_t width = chosen.last - chosen.first;
  for (size_t j = 0; j < runs.size() && 3 * (runs[j].b - runs[j].a) >= width; ++j) {
    // Near: within half a width of the chosen window, where a slightly
    // different curve would have put it.
    if (2 * runs[j].b + width < 2 * chosen.first || 2 * runs[j].a > 2 * chosen.last + width)
      continue;
    const RunLine other = lines.Line(runs[j].a, runs[j].b);
    Spread trial = spread;
    trial.Add(line, other, overlap.Correlation(chosen.first, chosen.last, runs[j].a, runs[j].b));
    if (trial.doping == spread.doping && trial.built_in == spread.built_in) continue;
    if (depletion(other) &&
        BendOf(v, y, runs[j].a, runs[j].b, precise_before, scratch).Straight(kNearBand))
      spread = trial;
  }
  chosen.doping_spread = spread.doping;
  chosen.built_in_spread = spread.built_in;
  return chosen;
}

}  // namespace

ChosenWindow AutoWindow(std::span<const double> v, std::span<const double> y) {
  const size_t n = v.size();
  constexpr size_t kDirect = 1024, kBins = 1024;
  if (n <= kDirect) return WidestStraightRun(v, y);
  std::vector<double> bx(kBins), by(kBins);
  std::vector<size_t> start(kBins + 1);
  for (size_t b = 0; b <= kBins; ++b) start[b] = b * n / kBins;
  for (size_t b = 0; b < kBins; ++b) {
    double sx = 0, sy = 0;
    for (size_t i = start[b]; i < start[b + 1]; ++i) {
      sx += v[i];
      sy += y[i];
    }
    const double m = static_cast<double>(start[b + 1] - start[b]);
    bx[b] = sx / m;
    by[b] = sy / m;
  }
  ChosenWindow w = WidestStraightRun(bx, by);
  w.first = start[w.first];
  w.last = start[w.last + 1] - 1;
  return w;
}

ChosenWindow MinimumWindow(std::span<const double> v, std::span<const double> y,
                           const WindowRule& rule) {
  const size_t n = v.size();
  const size_t points = std::min(static_cast<size_t>(rule.points), n);
  // N_CV ∝ 1/|d(1/C²)/dV| at the interior points, by the three-point
  // derivative for unequal spacing; then its running median of three.
  std::vector<double> local(n, kInf);
  for (size_t i = 1; i + 1 < n; ++i) {
    const double h1 = v[i] - v[i - 1], h2 = v[i + 1] - v[i];
    if (!(h1 > 0) || !(h2 > 0)) continue;
    const double d = ((y[i + 1] - y[i]) / h2 * h1 + (y[i] - y[i - 1]) / h1 * h2) / (h1 + h2);
    if (d != 0 && std::isfinite(d)) local[i] = 1 / std::fabs(d);
  }
  size_t centre = n;
  double least = kInf;
  for (size_t i = 1; i + 1 < n; ++i) {
    if (!(v[i] >= rule.bound)) continue;
    double three[3] = {local[i - 1], local[i], local[i + 1]};
    // The ends' own N_CV is not formed: the median of the two that are.
    if (i == 1) three[0] = three[1];
    if (i + 2 == n) three[2] = three[1];
    std::sort(three, three + 3);
    if (three[1] < least) {
      least = three[1];
      centre = i;
    }
  }
  if (centre == n) {
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", rule.bound);
    throw EFitError(std::string("no local N_CV at V >= ") + bound +
                    " V to place the window at its minimum");
  }
  const auto place = [&](size_t c) {
    const size_t first = std::min(c >= points / 2 ? c - points / 2 : 0, n - points);
    return std::pair{first, first + points - 1};
  };
  ChosenWindow chosen;
  std::tie(chosen.first, chosen.last) = place(centre);
  // The spread over the windows shifted by up to half their size.
  const std::vector<double> noise = NoiseLevels(v, y);
  const RunLines lines(v, y, noise);
  const RunLine line = lines.Line(chosen.first, chosen.last);
  const Overlap overlap(v, y, noise);
  Spread spread;
  const size_t shift = points / 2;
  for (size_t c = centre >= shift ? centre - shift : 0; c <= centre + shift && c < n; ++c) {
    const auto [a, b] = place(c);
    if (b - a + 1 >= 3)
      spread.Add(line, lines.Line(a, b), overlap.Correlation(chosen.first, chosen.last, a, b));
  }
  chosen.doping_spread = spread.doping;
  chosen.built_in_spread = spread.built_in;
  return chosen;
}

}  // namespace cv
