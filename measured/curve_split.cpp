#include "measured/curve_split.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace cv {
namespace {

void SplitByDirection(std::span<const double> v, std::vector<size_t> rows,
                      std::optional<double> frequency, std::vector<CurvePart>& out) {
  if (rows.empty()) return;
  double lo = v[rows[0]], hi = lo;
  for (size_t r : rows) {
    lo = std::min(lo, v[r]);
    hi = std::max(hi, v[r]);
  }
  const double tolerance = 1e-3 * (hi - lo);
  CurvePart part{frequency, "", {rows[0]}};
  int direction = 0;  // +1 up, -1 down, 0 not yet known
  double extreme = v[rows[0]];
  auto finish = [&]() {
    const double first = v[part.rows.front()], last = v[part.rows.back()];
    part.direction = last > first ? "up" : last < first ? "down" : "";
    out.push_back(std::move(part));
  };
  for (size_t k = 1; k < rows.size(); ++k) {
    const double x = v[rows[k]];
    if (direction == 0) {
      if (std::fabs(x - extreme) > tolerance) direction = x > extreme ? 1 : -1;
    } else if ((direction > 0 && x < extreme - tolerance) ||
               (direction < 0 && x > extreme + tolerance)) {
      // The next point that moves on from x tells a jump back to a new
      // start (it goes on the old way) from a turn.
      size_t m = k + 1;
      while (m < rows.size() && std::fabs(v[rows[m]] - x) <= tolerance) ++m;
      const bool jump = m < rows.size() && (direction > 0 ? v[rows[m]] > x : v[rows[m]] < x);
      if (jump) {
        // A repeated sweep: it starts a run of its own, the same way.
        finish();
        part = CurvePart{frequency, "", {}};
        extreme = x;
      } else {
        // The sweep turned: the turning point ends this run and starts the
        // next; where it was recorded twice, each run has one of the two.
        size_t turn = part.rows.back();
        const bool twice = part.rows.size() >= 3 &&
                           std::fabs(v[part.rows[part.rows.size() - 2]] - v[turn]) <= tolerance;
        if (twice) part.rows.pop_back();
        finish();
        part = CurvePart{frequency, "", {turn}};
        direction = -direction;
        extreme = v[turn];
      }
    }
    part.rows.push_back(rows[k]);
    if (direction > 0)
      extreme = std::max(extreme, x);
    else if (direction < 0)
      extreme = std::min(extreme, x);
    else
      extreme = x;
  }
  finish();
}

// One run of all the rows, in the order of their voltages.
void SortByVoltage(std::span<const double> v, std::vector<size_t> rows,
                   std::optional<double> frequency, std::vector<CurvePart>& out) {
  if (rows.empty()) return;
  std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
  out.push_back(CurvePart{frequency, "sorted", std::move(rows)});
}

// `rows` cut where the temperature jumps between neighbours: by more than
// 0.5 K and ten times the typical step, so that a cryostat's noise or a slow
// ramp never cuts a sweep, and a new set point always does.
std::vector<std::vector<size_t>> ByTemperature(std::span<const double> t,
                                               std::vector<size_t> rows) {
  std::vector<std::vector<size_t>> runs;
  if (t.empty() || rows.size() < 2) {
    runs.push_back(std::move(rows));
    return runs;
  }
  std::vector<double> steps;
  for (size_t k = 1; k < rows.size(); ++k) steps.push_back(std::fabs(t[rows[k]] - t[rows[k - 1]]));
  std::vector<double> sorted = steps;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                   sorted.end());
  const double jump = std::max(0.5, 10 * sorted[sorted.size() / 2]);
  runs.push_back({rows[0]});
  for (size_t k = 1; k < rows.size(); ++k) {
    if (steps[k - 1] > jump) runs.emplace_back();
    runs.back().push_back(rows[k]);
  }
  return runs;
}

}  // namespace

bool VoltageSwept(std::span<const double> voltage) {
  if (voltage.size() < 2) return false;
  const auto [lo, hi] = std::minmax_element(voltage.begin(), voltage.end());
  const double span = *hi - *lo;
  if (!(span > 1e-3)) return false;
  if (span > 0.05) return true;
  // Between: a sweep's span is many of its steps; an instrument's noise
  // about one bias spans a few of its own.
  std::vector<double> steps;
  for (size_t i = 1; i < voltage.size(); ++i)
    if (voltage[i] != voltage[i - 1]) steps.push_back(std::fabs(voltage[i] - voltage[i - 1]));
  std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
  return span > 10 * steps[steps.size() / 2];
}

std::vector<CurvePart> SplitCurves(std::span<const double> voltage,
                                   std::span<const double> frequency, bool by_direction,
                                   std::span<const double> temperature) {
  std::vector<CurvePart> out;
  const size_t n = voltage.size();
  const auto by_sweep = by_direction ? SplitByDirection : SortByVoltage;
  const auto split = [&](std::span<const double> v, std::vector<size_t> rows,
                         std::optional<double> f, std::vector<CurvePart>& parts) {
    for (std::vector<size_t>& run : ByTemperature(temperature, std::move(rows)))
      by_sweep(v, std::move(run), f, parts);
  };
  if (!temperature.empty() && frequency.empty()) {
    std::vector<size_t> rows(n);
    for (size_t i = 0; i < n; ++i) rows[i] = i;
    split(voltage, std::move(rows), std::nullopt, out);
    return out;
  }
  if (frequency.empty() && !by_direction) {
    std::vector<size_t> rows(n);
    for (size_t i = 0; i < n; ++i) rows[i] = i;
    SortByVoltage(voltage, std::move(rows), std::nullopt, out);
    return out;
  }
  if (frequency.empty()) {
    // Most files sweep once, one way: one part, without a list of its rows.
    if (n > 0 && (std::is_sorted(voltage.begin(), voltage.end()) ||
                  std::is_sorted(voltage.rbegin(), voltage.rend()))) {
      CurvePart part{std::nullopt, "", {}, true};
      part.direction = voltage.back() > voltage.front()   ? "up"
                       : voltage.back() < voltage.front() ? "down"
                                                          : "";
      out.push_back(std::move(part));
      return out;
    }
    std::vector<size_t> rows(n);
    for (size_t i = 0; i < n; ++i) rows[i] = i;
    SplitByDirection(voltage, std::move(rows), std::nullopt, out);
    return out;
  }
  std::vector<double> reps;
  std::vector<std::vector<size_t>> groups;
  std::map<double, size_t> by_value;  // a representative frequency -> its group
  size_t last = 0;
  for (size_t i = 0; i < n; ++i) {
    const double f = frequency[i];
    auto near = [&](double r) { return std::fabs(f - r) <= 1e-3 * std::fabs(r); };
    size_t g = groups.size();
    if (!groups.empty() && near(reps[last])) {
      g = last;
    } else {
      const auto it = by_value.lower_bound(f - 2e-3 * std::fabs(f));
      for (auto k = it; k != by_value.end() && k->first <= f + 2e-3 * std::fabs(f); ++k)
        if (near(k->first)) {
          g = k->second;
          break;
        }
    }
    if (g == groups.size()) {
      reps.push_back(f);
      groups.emplace_back();
      by_value.emplace(f, g);
    }
    groups[g].push_back(i);
    last = g;
  }
  for (size_t g = 0; g < groups.size(); ++g) split(voltage, std::move(groups[g]), reps[g], out);
  return out;
}

}  // namespace cv
