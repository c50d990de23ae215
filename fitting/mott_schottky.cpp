#include "fitting/mott_schottky.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>

#include "fitting/fit_window.h"
#include "measured/huge_pages.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

// A compensated sum: each addition's exact rounding error (Knuth's TwoSum,
// without branches, so that a long run of additions pipelines) is kept and
// added back at the end.
class Sum {
 public:
  void Add(double x) {
    const double t = sum_ + x;
    const double b = t - sum_;
    compensation_ += (sum_ - (t - b)) + (x - b);
    sum_ = t;
  }
  double Value() const { return sum_ + compensation_; }

 private:
  double sum_ = 0, compensation_ = 0;
};

struct Line {
  double slope, intercept, r2, slope_var, intercept_var, covariance;
};

// Two compensated sums side by side in one vector, over the even and the odd
// points: half the instructions of two scalar sums, which is most of a fit's
// time on a large curve.
class PairSum {
 public:
  using Pair = double __attribute__((vector_size(16)));
  void Add(Pair x) {
    const Pair t = sum_ + x;
    const Pair b = t - sum_;
    compensation_ += (sum_ - (t - b)) + (x - b);
    sum_ = t;
  }
  double Value() const {
    Sum total;
    total.Add(sum_[0]);
    total.Add(sum_[1]);
    total.Add(compensation_[0]);
    total.Add(compensation_[1]);
    return total.Value();
  }

 private:
  Pair sum_ = {0, 0}, compensation_ = {0, 0};
};

// Adds terms(i) for the points [first, last) to `sums`, two points at a time;
// terms gives one Pair for each of the K sums.
template <size_t K, typename Terms>
void SumPairs(size_t first, size_t last, PairSum (&sums)[K], Terms&& terms) {
  using Pair = PairSum::Pair;
  size_t i = first;
  for (; i + 2 <= last; i += 2) {
    Pair t[K];
    terms(i, i + 1, t);
    for (size_t k = 0; k < K; ++k) sums[k].Add(t[k]);
  }
  if (i < last) {
    // The last odd point, with a zero beside it.
    Pair t[K];
    terms(i, i, t);
    for (size_t k = 0; k < K; ++k) sums[k].Add(Pair{t[k][0], 0});
  }
}

// Least squares over the points [first, last), in passes with centred sums.
Line FitLine(std::span<const double> x, std::span<const double> y, size_t first, size_t last) {
  using Pair = PairSum::Pair;
  const double n = static_cast<double>(last - first);
  PairSum means[2];
  SumPairs(first, last, means, [&](size_t i, size_t j, Pair* t) {
    t[0] = Pair{x[i], x[j]};
    t[1] = Pair{y[i], y[j]};
  });
  const double mx = means[0].Value() / n, my = means[1].Value() / n;
  PairSum moments[3];
  SumPairs(first, last, moments, [&](size_t i, size_t j, Pair* t) {
    const Pair dx = Pair{x[i], x[j]} - mx, dy = Pair{y[i], y[j]} - my;
    t[0] = dx * dx;
    t[1] = dx * dy;
    t[2] = dy * dy;
  });
  const double sxx = moments[0].Value(), sxy = moments[1].Value(), syy = moments[2].Value();
  Line line{};
  line.slope = sxy / sxx;
  line.intercept = my - line.slope * mx;
  PairSum squares[1];
  const double slope = line.slope;
  SumPairs(first, last, squares, [&](size_t i, size_t j, Pair* t) {
    const Pair r = (Pair{y[i], y[j]} - my) - slope * (Pair{x[i], x[j]} - mx);
    t[0] = r * r;
  });
  const double ssr = squares[0].Value();
  line.r2 = syy > 0 ? 1 - ssr / syy : 1;
  const double s2 = ssr / (n - 2);
  line.slope_var = s2 / sxx;
  line.intercept_var = s2 * (1 / n + mx * mx / sxx);
  line.covariance = -mx * s2 / sxx;
  return line;
}

}  // namespace

void InverseSquaresInOrder(std::span<const double> voltage, std::span<const double> capacitance,
                           Values& v, Values& y, Values* c, size_t* dropped) {
  const size_t n = voltage.size();
  std::vector<size_t> order;
  const bool up = std::is_sorted(voltage.begin(), voltage.end());
  const bool down = !up && std::is_sorted(voltage.rbegin(), voltage.rend());
  if (!up && !down) {
    order.resize(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return voltage[a] < voltage[b]; });
  }
  v.clear();
  y.clear();
  v.reserve(n);
  y.reserve(n);
  size_t lost = 0;
  for (size_t k = 0; k < n; ++k) {
    const size_t i = up ? k : down ? n - 1 - k : order[k];
    const double inverse = 1 / (capacitance[i] * capacitance[i]);
    if (!(capacitance[i] > 0) || !std::isfinite(capacitance[i]) || !std::isfinite(inverse)) {
      ++lost;
      continue;
    }
    v.push_back(voltage[i]);
    y.push_back(inverse);
    if (c) c->push_back(capacitance[i]);
  }
  if (dropped) *dropped = lost;
}

FitResult FitMottSchottky(std::span<const double> voltage, std::span<const double> capacitance,
                          const FitOptions& options) {
  if (!(options.relative_permittivity > 0))
    throw EFitError("the relative permittivity must be > 0");
  if (!(options.area > 0)) throw EFitError("the junction area must be > 0");
  FitResult result;
  // Most files sweep up with every C usable: their voltages serve as they
  // are. Both are checked without branches, which lets the loops vectorise.
  const size_t n = voltage.size();
  bool as_is = true;
  for (size_t i = 1; i < n; ++i) as_is &= !(voltage[i] < voltage[i - 1]);
  std::optional<HugeArray> inverse;
  if (as_is) {
    inverse.emplace(n);
    constexpr double kMax = std::numeric_limits<double>::max();
    for (size_t i = 0; i < n; ++i) {
      const double c = capacitance[i], y = 1 / (c * c);
      as_is &= (c > 0) & (c <= kMax) & (y <= kMax);
      (*inverse)[i] = y;
    }
  }
  Values sorted, sorted_y;
  if (!as_is)
    InverseSquaresInOrder(voltage, capacitance, sorted, sorted_y, nullptr, &result.points_dropped);
  const std::span<const double> v = as_is ? voltage : std::span<const double>(sorted);
  const std::span<const double> y = as_is ? std::span<const double>(*inverse) : sorted_y;
  if (v.empty())
    throw EFitError("no point has C > 0 (" + std::to_string(result.points_dropped) +
                    " with C <= 0 or too small for 1/C²)");
  // The window is a run of the points in V order: [first, last).
  size_t first = 0, last = 0;
  std::optional<ChosenWindow> chosen;
  if (!options.from && !options.to) {
    if (v.size() < 3) throw EFitError("fewer than 3 usable points");
    chosen = options.rule.kind == WindowRule::Kind::Minimum ? MinimumWindow(v, y, options.rule)
                                                            : AutoWindow(v, y);
    first = chosen->first;
    last = chosen->last + 1;
  } else {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double from = options.from.value_or(-kInf), to = options.to.value_or(kInf);
    first = static_cast<size_t>(std::lower_bound(v.begin(), v.end(), from) - v.begin());
    last =
        std::max(first, static_cast<size_t>(std::upper_bound(v.begin(), v.end(), to) - v.begin()));
  }
  const size_t count = last - first;
  if (count < 3)
    throw EFitError("fewer than 3 usable points in the window (" + std::to_string(count) + ")");
  if (v[first] == v[last - 1]) throw EFitError("every point in the window has the same voltage");
  const Line line = FitLine(v, y, first, last);
  if (!(line.slope != 0) || !std::isfinite(line.slope))
    throw EFitError("1/C² does not change with V: no depletion layer to fit");

  const double q = options.constants.elementary_charge;
  const double factor = q * options.constants.vacuum_permittivity * options.relative_permittivity *
                        options.area * options.area;
  result.points_used = count;
  result.from = v[first];
  result.to = v[last - 1];
  result.slope = line.slope;
  result.intercept = line.intercept;
  result.r2 = line.r2;
  result.doping = 2 / (factor * std::fabs(line.slope));
  // An area or permittivity far from any junction's can take N past the
  // doubles: no number is better than 0 or an infinity.
  if (!std::isfinite(result.doping) || !(result.doping >= DBL_MIN))
    throw EFitError("N = 2/(q ε0 εr A² |slope|) is beyond the range of numbers with this area (" +
                    ShortestText(options.area) + " m²) and permittivity: check both");
  result.doping_stderr =
      std::fabs(result.doping) * std::sqrt(line.slope_var) / std::fabs(line.slope);
  const double a = line.intercept, b = line.slope;
  result.built_in = -a / b;
  const double var = line.intercept_var / (b * b) + a * a * line.slope_var / (b * b * b * b) -
                     2 * a * line.covariance / (b * b * b);
  result.built_in_stderr = std::sqrt(std::max(0.0, var));
  result.window = !chosen                                          ? "given"
                  : options.rule.kind == WindowRule::Kind::Minimum ? "min"
                                                                   : "auto";
  if (chosen) {
    result.doping_window_spread = result.doping * chosen->doping_spread;
    result.built_in_window_spread = chosen->built_in_spread;
  }
  if (options.temperature) {
    const double thermal = kBoltzmann * *options.temperature / q;
    result.built_in_corrected = b < 0 ? result.built_in + thermal : result.built_in - thermal;
  }
  return result;
}

}  // namespace cv
