#include "analysis/mott_schottky.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

#include "analysis/huge_pages.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr double kMinAutoR2 = 0.999;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Neumaier's compensated sum.
class Sum {
 public:
  void Add(double x) {
    const double t = sum_ + x;
    compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
    sum_ = t;
  }
  double Value() const { return sum_ + compensation_; }

 private:
  double sum_ = 0, compensation_ = 0;
};

struct Line {
  double slope, intercept, r2, slope_var, intercept_var, covariance;
};

// Least squares over the points [first, last), in passes with centred sums.
Line FitLine(const std::vector<double>& x, const std::vector<double>& y, size_t first,
             size_t last) {
  const double n = static_cast<double>(last - first);
  Sum sx, sy;
  for (size_t i = first; i < last; ++i) {
    sx.Add(x[i]);
    sy.Add(y[i]);
  }
  const double mx = sx.Value() / n, my = sy.Value() / n;
  Sum sxx, sxy, syy;
  for (size_t i = first; i < last; ++i) {
    const double dx = x[i] - mx, dy = y[i] - my;
    sxx.Add(dx * dx);
    sxy.Add(dx * dy);
    syy.Add(dy * dy);
  }
  Line line{};
  line.slope = sxy.Value() / sxx.Value();
  line.intercept = my - line.slope * mx;
  Sum ssr;
  for (size_t i = first; i < last; ++i) {
    const double r = (y[i] - my) - line.slope * (x[i] - mx);
    ssr.Add(r * r);
  }
  line.r2 = syy.Value() > 0 ? 1 - ssr.Value() / syy.Value() : 1;
  const double s2 = ssr.Value() / (n - 2);
  line.slope_var = s2 / sxx.Value();
  line.intercept_var = s2 * (1 / n + mx * mx / sxx.Value());
  line.covariance = -mx * s2 / sxx.Value();
  return line;
}

[[noreturn]] void Refuse(const std::string& why) {
  throw EFitError(why);
}

// The points as (V, 1/C^2) in V order, without those whose 1/C^2 is not
// finite (C = 0 or too small): fills `y` and returns the voltages, which are
// `voltage` itself when it is in order and keeps every point, else `v`.
const std::vector<double>* InverseSquaresInOrder(const std::vector<double>& voltage,
                                                 const std::vector<double>& capacitance,
                                                 std::vector<double>& v, std::vector<double>& y) {
  const size_t n = voltage.size();
  y.reserve(n);
  AdviseHugePages(y);
  auto take = [&](size_t i) {
    const double inverse = 1 / (capacitance[i] * capacitance[i]);
    if (!std::isfinite(inverse)) return;
    v.push_back(voltage[i]);
    y.push_back(inverse);
  };
  // Most files sweep one way: in order, or in reverse.
  if (std::is_sorted(voltage.begin(), voltage.end())) {
    // The voltages as they are, unless a point has to go.
    for (size_t i = 0; i < n; ++i) {
      const double inverse = 1 / (capacitance[i] * capacitance[i]);
      if (!std::isfinite(inverse)) {
        y.clear();
        for (size_t j = 0; j < n; ++j) take(j);
        return &v;
      }
      y.push_back(inverse);
    }
    return &voltage;
  } else if (std::is_sorted(voltage.rbegin(), voltage.rend())) {
    for (size_t i = n; i-- > 0;) take(i);
  } else {
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return voltage[a] < voltage[b]; });
    for (size_t i : order) take(i);
  }
  return &v;
}

}  // namespace

std::pair<size_t, size_t> AutoWindow(const std::vector<double>& v, const std::vector<double>& y) {
  const size_t n = v.size();
  // Prefix sums of the points centred on the means and scaled to about 1, so
  // that the sums of any run keep their digits.
  Sum mean_x, mean_y;
  for (size_t i = 0; i < n; ++i) {
    mean_x.Add(v[i]);
    mean_y.Add(y[i]);
  }
  const double mx = mean_x.Value() / static_cast<double>(n);
  const double my = mean_y.Value() / static_cast<double>(n);
  double scale_x = 0, scale_y = 0;
  for (size_t i = 0; i < n; ++i) {
    scale_x = std::max(scale_x, std::fabs(v[i] - mx));
    scale_y = std::max(scale_y, std::fabs(y[i] - my));
  }
  if (scale_x == 0) scale_x = 1;
  if (scale_y == 0) scale_y = 1;
  struct Sums {
    double x = 0, y = 0, xx = 0, xy = 0, yy = 0;
  };
  std::vector<Sums> prefix(n + 1);
  for (size_t i = 0; i < n; ++i) {
    const double x = (v[i] - mx) / scale_x, yy = (y[i] - my) / scale_y;
    const Sums& p = prefix[i];
    prefix[i + 1] = {p.x + x, p.y + yy, p.xx + x * x, p.xy + x * yy, p.yy + yy * yy};
  }
  // R^2 of the line through the points [a, b].
  auto r2 = [&](size_t a, size_t b) {
    const Sums &lo = prefix[a], &hi = prefix[b + 1];
    const double m = static_cast<double>(b - a + 1);
    const double sx = hi.x - lo.x, sy = hi.y - lo.y;
    const double cxx = (hi.xx - lo.xx) - sx * sx / m, cxy = (hi.xy - lo.xy) - sx * sy / m,
                 cyy = (hi.yy - lo.yy) - sy * sy / m;
    if (cyy <= 0 || cxx <= 0) return 1.0;
    return cxy * cxy / (cxx * cyy);
  };
  // Runs start and end at up to kGrid evenly spread points (every point in
  // files of up to that many).
  constexpr size_t kGrid = 201;
  std::vector<size_t> ends;
  const size_t m = std::min(n, kGrid);
  for (size_t k = 0; k < m; ++k) ends.push_back(m == n ? k : (k * (n - 1) + (m - 1) / 2) / (m - 1));
  size_t best_first = 0, best_last = std::min<size_t>(2, n - 1);
  double best_r2 = -1;
  for (size_t a = 0; a < ends.size(); ++a)
    for (size_t b = ends.size(); b-- > a;) {
      const size_t first = ends[a], last = ends[b];
      if (last < first + 2) break;
      const size_t width = last - first, best_width = best_last - best_first;
      if (width < best_width) break;  // shorter from here on
      const double fit = r2(first, last);
      if (fit < kMinAutoR2) continue;
      if (width > best_width || fit > best_r2) {
        best_first = first;
        best_last = last;
        best_r2 = fit;
      }
      break;  // the widest good run from this start
    }
  return {best_first, best_last};
}

FitResult FitMottSchottky(const std::vector<double>& voltage,
                          const std::vector<double>& capacitance, const FitOptions& options) {
  if (!(options.relative_permittivity > 0)) Refuse("the relative permittivity must be > 0");
  if (!(options.area > 0)) Refuse("the junction area must be > 0");
  std::vector<double> copied, y;
  const std::vector<double>& v = *InverseSquaresInOrder(voltage, capacitance, copied, y);
  FitResult result;
  // The window is a run of the points in V order: [first, last).
  size_t first = 0, last = 0;
  if (!options.from && !options.to) {
    if (v.size() < 3) Refuse("fewer than 3 usable points");
    std::tie(first, last) = AutoWindow(v, y);
    ++last;
  } else {
    const double from = options.from.value_or(-kInf), to = options.to.value_or(kInf);
    first = static_cast<size_t>(std::lower_bound(v.begin(), v.end(), from) - v.begin());
    last =
        std::max(first, static_cast<size_t>(std::upper_bound(v.begin(), v.end(), to) - v.begin()));
  }
  const size_t count = last - first;
  if (count < 3) Refuse("fewer than 3 usable points in the window (" + std::to_string(count) + ")");
  if (v[first] == v[last - 1]) Refuse("every point in the window has the same voltage");
  const Line line = FitLine(v, y, first, last);
  if (!(line.slope < 0)) Refuse("1/C² does not fall with V; is the voltage sign reversed?");

  const double q = options.constants.elementary_charge;
  const double factor = q * options.constants.vacuum_permittivity * options.relative_permittivity *
                        options.area * options.area;
  result.points_used = count;
  result.from = v[first];
  result.to = v[last - 1];
  result.slope = line.slope;
  result.intercept = line.intercept;
  result.r2 = line.r2;
  result.doping = -2 / (factor * line.slope);
  result.doping_stderr =
      std::fabs(result.doping) * std::sqrt(line.slope_var) / std::fabs(line.slope);
  const double a = line.intercept, b = line.slope;
  result.built_in = -a / b;
  const double var = line.intercept_var / (b * b) + a * a * line.slope_var / (b * b * b * b) -
                     2 * a * line.covariance / (b * b * b);
  result.built_in_stderr = std::sqrt(std::max(0.0, var));
  if (options.temperature)
    result.built_in_corrected = result.built_in - kBoltzmann * *options.temperature / q;
  return result;
}

}  // namespace cv
