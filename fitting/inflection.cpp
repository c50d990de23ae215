#include "fitting/inflection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace cv {
namespace {

constexpr double kLn10 = 2.302585092994046;
// Half the derivative's window: a third of a decade in all.
constexpr double kHalfWindow = kLn10 / 6;
// The step is fitted within this of the derivative's peak (1.1 decades): the
// step is 99 % done 2.5 units of ln f from its centre.
constexpr double kFitReach = 2.5;
// A centre closer than this to an end (0.2 decades) is at the edge.
constexpr double kEdge = 0.2 * kLn10;
constexpr double kSignificant = 5;  // standard errors of the step
// A step under this fraction of the low-frequency C cannot be told from the
// slow dispersion that every junction shows across the range.
constexpr double kLeastStep = 0.02;
// A peak of the derivative under this part of the largest is no step of its
// own (a wiggle of the noise, a shoulder).
constexpr double kLeastPeak = 0.1;

// The slope at x[i] of a least-squares quadratic over the points j of [lo, hi].
double LocalSlope(const Values& x, const Values& y, size_t lo, size_t hi, size_t i) {
  // Centred on x[i]: the slope is the linear coefficient.
  double s[5] = {0, 0, 0, 0, 0}, t[3] = {0, 0, 0};
  for (size_t j = lo; j <= hi; ++j) {
    const double u = x[j] - x[i];
    double p = 1;
    for (int k = 0; k < 5; ++k) {
      if (k < 3) t[k] += p * y[j];
      s[k] += p;
      p *= u;
    }
  }
  const size_t m = hi - lo + 1;
  if (m < 3) {
    // Two points: their chord.
    return (y[hi] - y[lo]) / (x[hi] - x[lo]);
  }
  // Normal equations of a + b u + c u², solved for b by Cramer's rule.
  const double a00 = s[0], a01 = s[1], a02 = s[2], a11 = s[2], a12 = s[3], a22 = s[4];
  const double det =
      a00 * (a11 * a22 - a12 * a12) - a01 * (a01 * a22 - a12 * a02) + a02 * (a01 * a12 - a11 * a02);
  const double num = a00 * (t[1] * a22 - a12 * t[2]) - t[0] * (a01 * a22 - a12 * a02) +
                     a02 * (a01 * t[2] - t[1] * a02);
  if (!(std::fabs(det) > 0)) return (y[hi] - y[lo]) / (x[hi] - x[lo]);
  return num / det;
}

// C = a + b g(x - s), g = 1/(1 + e^{2(x-s)}): for a given centre s the best
// a and b are a straight line's in g; the residual sum of squares.
struct StepFit {
  double a = 0, b = 0, rss = std::numeric_limits<double>::infinity();
};

StepFit FitAt(const Values& x, const Values& c, size_t lo, size_t hi, double s) {
  double sg = 0, sc = 0, sgg = 0, sgc = 0;
  const double m = static_cast<double>(hi - lo + 1);
  for (size_t j = lo; j <= hi; ++j) {
    const double g = 1 / (1 + std::exp(2 * (x[j] - s)));
    sg += g;
    sc += c[j];
    sgg += g * g;
    sgc += g * c[j];
  }
  StepFit fit;
  const double var = sgg - sg * sg / m;
  if (!(var > 0)) return fit;
  fit.b = (sgc - sg * sc / m) / var;
  fit.a = (sc - fit.b * sg) / m;
  double rss = 0;
  for (size_t j = lo; j <= hi; ++j) {
    const double r = c[j] - fit.a - fit.b / (1 + std::exp(2 * (x[j] - s)));
    rss += r * r;
  }
  fit.rss = rss;
  return fit;
}

// The vertex of the parabola through three points, in x.
double Vertex(double x0, double y0, double x1, double y1, double x2, double y2) {
  const double d1 = (y1 - y0) / (x1 - x0), d2 = (y2 - y1) / (x2 - x1);
  const double curvature = (d2 - d1) / (x2 - x0);
  if (!(curvature < 0)) return x1;
  const double v = 0.5 * (x0 + x1) - d1 / (2 * curvature);
  return std::clamp(v, x0, x2);
}

}  // namespace

Values MinusFDcDf(const Values& f, const Values& c) {
  const size_t n = f.size();
  Values x(n), d(n);
  for (size_t i = 0; i < n; ++i) x[i] = std::log(f[i]);
  for (size_t i = 0; i < n; ++i) {
    size_t lo = i, hi = i;
    while (lo > 0 && (x[i] - x[lo - 1] <= kHalfWindow || i - lo < 2)) --lo;
    while (hi + 1 < n && (x[hi + 1] - x[i] <= kHalfWindow || hi - i < 2)) ++hi;
    d[i] = n < 2 ? 0.0 : -LocalSlope(x, c, lo, hi, i);
  }
  return d;
}

namespace {

// The step about the derivative's peak at `peak` (x = ln f, d = -dC/d ln f):
// f0, C_hf, ΔC and whether it is in the window; G/ω's peak where G is given.
Inflection StepAt(const Values& f, const Values& c, const Values& g, const Values& x,
                  const Values& d, size_t peak) {
  Inflection out;
  const size_t n = f.size();
  // Within reach of the peak, and not past a valley where another step
  // begins: the derivative rising again by a tenth of the peak.
  auto reach = [&](int step) {
    size_t j = peak, lowest = peak;
    while (true) {
      if ((step < 0 && j == 0) || (step > 0 && j + 1 == n)) break;
      const size_t next = step < 0 ? j - 1 : j + 1;
      if (std::fabs(x[next] - x[peak]) > kFitReach) break;
      if (d[next] > d[lowest] + 0.1 * d[peak]) return lowest;
      j = next;
      if (d[j] < d[lowest]) lowest = j;
    }
    return j;
  };
  const size_t lo = reach(-1), hi = reach(1);

  // The centre: the least residual on a grid over ±1.5 around the peak, then
  // a golden-section search between the grid's neighbours.
  const double from = x[peak] - 1.5, to = x[peak] + 1.5;
  constexpr int kGrid = 60;
  double best_s = x[peak];
  StepFit best = FitAt(x, c, lo, hi, best_s);
  for (int k = 0; k <= kGrid; ++k) {
    const double s = from + (to - from) * k / kGrid;
    const StepFit fit = FitAt(x, c, lo, hi, s);
    if (fit.rss < best.rss) {
      best = fit;
      best_s = s;
    }
  }
  if (std::isfinite(best.rss)) {
    const double step = (to - from) / kGrid;
    double a = best_s - step, b = best_s + step;
    const double r = 0.6180339887498949;
    double s1 = b - r * (b - a), s2 = a + r * (b - a);
    double r1 = FitAt(x, c, lo, hi, s1).rss, r2 = FitAt(x, c, lo, hi, s2).rss;
    for (int it = 0; it < 80 && b - a > 1e-12; ++it) {
      if (r1 < r2) {
        b = s2;
        s2 = s1;
        r2 = r1;
        s1 = b - r * (b - a);
        r1 = FitAt(x, c, lo, hi, s1).rss;
      } else {
        a = s1;
        s1 = s2;
        r1 = r2;
        s2 = a + r * (b - a);
        r2 = FitAt(x, c, lo, hi, s2).rss;
      }
    }
    const double s = 0.5 * (a + b);
    const StepFit fit = FitAt(x, c, lo, hi, s);
    if (fit.rss <= best.rss) {
      best = fit;
      best_s = s;
    }
  }
  const size_t m = hi - lo + 1;
  bool fitted = false;
  double sigma_s = 0, sigma_b = 0;
  const bool at_bound = best_s <= from + 1e-9 || best_s >= to - 1e-9;
  if (m >= 6 && best.b > 0 && !at_bound && std::isfinite(best.rss)) {
    // The covariance of (a, b, s) from the Jacobian at the optimum.
    double jtj[3][3] = {};
    for (size_t j = lo; j <= hi; ++j) {
      const double gj = 1 / (1 + std::exp(2 * (x[j] - best_s)));
      const double col[3] = {1, gj, best.b * 2 * gj * (1 - gj)};
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) jtj[p][q] += col[p] * col[q];
    }
    const double det = jtj[0][0] * (jtj[1][1] * jtj[2][2] - jtj[1][2] * jtj[2][1]) -
                       jtj[0][1] * (jtj[1][0] * jtj[2][2] - jtj[1][2] * jtj[2][0]) +
                       jtj[0][2] * (jtj[1][0] * jtj[2][1] - jtj[1][1] * jtj[2][0]);
    if (std::fabs(det) > 0) {
      const double s2 = best.rss / static_cast<double>(m - 3);
      const double inv11 = (jtj[0][0] * jtj[2][2] - jtj[0][2] * jtj[2][0]) / det;
      const double inv22 = (jtj[0][0] * jtj[1][1] - jtj[0][1] * jtj[1][0]) / det;
      sigma_b = std::sqrt(std::max(0.0, s2 * inv11));
      sigma_s = std::sqrt(std::max(0.0, s2 * inv22));
      fitted = std::isfinite(sigma_s);
    }
  }
  if (fitted) {
    out.method = "fit";
    out.f0 = std::exp(best_s);
    out.f0_stderr = out.f0 * sigma_s;
    out.c_hf = best.a;
    out.dc = best.b;
    if (best.b < kSignificant * sigma_b) {
      out.why = "the step is not significant (ΔC under 5 standard errors)";
    } else if (best.b < kLeastStep * (best.a + best.b)) {
      out.why = "the step is under 2 % of C";
    } else if (best_s < x.front() + kEdge || best_s > x.back() - kEdge) {
      out.why = "the step's centre lies at the edge of the measured range";
    } else {
      out.in_window = true;
    }
  } else {
    // The derivative's own peak, where no step fits.
    out.method = "derivative";
    const double v = Vertex(x[peak - 1], d[peak - 1], x[peak], d[peak], x[peak + 1], d[peak + 1]);
    out.f0 = std::exp(v);
    out.f0_stderr = out.f0 * 0.25 * (x[peak + 1] - x[peak - 1]);
    out.c_hf = c[hi];
    out.dc = c[lo] - c[hi];
    // The step against the points' scatter (second differences, robustly).
    Values second;
    for (size_t j = 1; j + 1 < n; ++j) second.push_back(std::fabs(c[j + 1] - 2 * c[j] + c[j - 1]));
    std::nth_element(second.begin(), second.begin() + second.size() / 2, second.end());
    const double noise = 1.4826 * second[second.size() / 2] / std::sqrt(6.0);
    if (!(out.dc > kSignificant * noise)) {
      out.why = "the step is not significant (ΔC under 5 times the scatter)";
    } else if (out.dc < kLeastStep * c[lo]) {
      out.why = "the step is under 2 % of C";
    } else {
      out.in_window = true;
    }
  }
  // G/ω peaks at ω0 too: its largest value inside the fitted range.
  if (!g.empty() && !out.method.empty()) {
    size_t g_top = lo;
    for (size_t j = lo; j <= hi; ++j)
      if (g[j] / f[j] > g[g_top] / f[g_top]) g_top = j;
    if (g_top > lo && g_top < hi)
      out.f0_g = std::exp(Vertex(x[g_top - 1], g[g_top - 1] / f[g_top - 1], x[g_top],
                                 g[g_top] / f[g_top], x[g_top + 1], g[g_top + 1] / f[g_top + 1]));
  }
  return out;
}

}  // namespace

Inflection FindInflection(const Values& f, const Values& c, const Values& g) {
  Inflection out;
  const size_t n = f.size();
  out.minus_f_dc_df = MinusFDcDf(f, c);
  if (n < 7) {
    out.why = "fewer than 7 frequencies";
    return out;
  }
  Values x(n);
  for (size_t i = 0; i < n; ++i) x[i] = std::log(f[i]);
  const Values& d = out.minus_f_dc_df;
  // The largest peak inside the range; a derivative that only rises to an
  // end (a series resistance's roll-off, a step beyond the range) has none.
  size_t peak = n;
  for (size_t i = 2; i + 2 < n; ++i)
    if (d[i] >= d[i - 1] && d[i] > d[i + 1] && (peak == n || d[i] > d[peak])) peak = i;
  const size_t top = static_cast<size_t>(std::max_element(d.begin(), d.end()) - d.begin());
  if (peak == n || !(d[peak] > 0)) {
    out.why = !(d[top] > 0) ? "C does not fall with frequency"
                            : "the derivative peaks at the edge of the measured range";
    return out;
  }
  Values derivative = std::move(out.minus_f_dc_df);
  out = StepAt(f, c, g, x, derivative, peak);
  out.minus_f_dc_df = std::move(derivative);
  // A step too small inside the range beside a larger rise at an end: the
  // step that matters lies at the edge.
  const bool top_at_edge = top < 2 || top + 2 >= n;
  if (!out.in_window && top_at_edge && d[top] > d[peak] &&
      out.why.find("step") != std::string::npos) {
    out.why = "the derivative peaks at the edge of the measured range";
    out.method.clear();  // what was found inside is not this curve's step
  }
  return out;
}

std::vector<Inflection> FindSteps(const Values& f, const Values& c, const Values& g) {
  const size_t n = f.size();
  std::vector<Inflection> steps;
  if (n < 7) return steps;
  const Values d = MinusFDcDf(f, c);
  Values x(n);
  for (size_t i = 0; i < n; ++i) x[i] = std::log(f[i]);
  // The derivative's peaks inside the range, largest first.
  std::vector<size_t> peaks;
  for (size_t i = 2; i + 2 < n; ++i)
    if (d[i] >= d[i - 1] && d[i] > d[i + 1] && d[i] > 0) peaks.push_back(i);
  std::sort(peaks.begin(), peaks.end(), [&](size_t a, size_t b) { return d[a] > d[b]; });
  for (size_t p : peaks) {
    if (d[p] < kLeastPeak * d[peaks.front()]) break;
    Inflection in = StepAt(f, c, g, x, d, p);
    if (!in.in_window) continue;
    // Two peaks of one step (a wiggle on its flank) give one centre.
    bool known = false;
    for (const Inflection& other : steps) known |= std::fabs(std::log(in.f0 / other.f0)) < kEdge;
    if (!known) steps.push_back(std::move(in));
  }
  std::sort(steps.begin(), steps.end(),
            [](const Inflection& a, const Inflection& b) { return a.f0 < b.f0; });
  return steps;
}

}  // namespace cv
