/*
 * Turns impedance spectra into capacitance curves and finds traps in them. AdmittanceCurves makes
 * one cleaned curve per spectrum. AnalyzeAdmittance sorts the curves, finds the steps in each,
 * links steps of neighbouring curves at one bias into chains, fits a line to each chain of two or
 * more and keeps the lines that pass as traps. The helpers between them judge whether two steps
 * belong together and word the reasons when they do not. Results refer to curves by index in the
 * sorted order, so nothing may reorder them after the sort.
 */
#include "fitting/admittance.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <numbers>
#include <numeric>

#include "fitting/constants.h"
#include "fitting/series.h"
#include "fitting/setting_error.h"
#include "fitting/spectra_curves.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

constexpr double kPlanck = 6.62607015e-34;                                        // J s
constexpr double kElectronMass = 9.1093837015e-31;                                // kg
constexpr double kBoltzmannEv = kBoltzmann / kCodataConstants.elementary_charge;  // eV/K

// A temperature in words: 4 digits (123, 163.1 K), as a reader wants it.
std::string Kelvin(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", t);
  return text;
}

std::string CurveName(const AdmittanceCurve& c) {
  std::string name = c.file + " (curve " + std::to_string(c.index);
  if (c.temperature) name += ", " + ShortestText(*c.temperature) + " K";
  return name + ")";
}

// A straight line through (x, y) weighted by 1/σ²: slope, intercept and
// their standard errors, scaled by the scatter where there are more than
// two points (as scipy's curve_fit does by default). Var(intercept) =
// (1/Σw + x̄²/Sxx) times that scale, Sxx = Σw (x - x̄)².
struct ArrheniusLine {
  double slope = 0, intercept = 0, slope_stderr = 0, intercept_stderr = 0;
};

// Works about the weighted means, which separates slope from intercept. For x = 0, 1, 2, y = 0, 1,
// 3 and every sigma 1 the means are 1 and 4/3, sxx = 2 and sxy = 3: slope 1.5, intercept -1/6.
// chi2 = 1/6 over one degree of freedom makes the variance 1/12 and the slope's error about 0.29.
// It needs two points or more, as one leaves sxx = 0.
ArrheniusLine FitLine(const std::vector<double>& x, const std::vector<double>& y,
                      const std::vector<double>& sigma) {
  const size_t n = x.size();
  bool weighted = true;
  // One unusable sigma (zero, negative, infinite or NaN) switches the whole line to equal weights;
  // a single zero would otherwise give an infinite weight and turn the means into NaN.
  for (double s : sigma) weighted &= std::isfinite(s) && s > 0;
  double sw = 0, sx = 0, sy = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = weighted ? 1 / (sigma[i] * sigma[i]) : 1.0;
    sw += w;
    sx += w * x[i];
    sy += w * y[i];
  }
  const double mx = sx / sw, my = sy / sw;
  double sxx = 0, sxy = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = weighted ? 1 / (sigma[i] * sigma[i]) : 1.0;
    sxx += w * (x[i] - mx) * (x[i] - mx);
    sxy += w * (x[i] - mx) * (y[i] - my);
  }
  ArrheniusLine line;
  line.slope = sxy / sxx;
  line.intercept = my - line.slope * mx;
  double variance = 1 / sxx;
  if (n > 2) {
    double chi2 = 0;
    for (size_t i = 0; i < n; ++i) {
      const double w = weighted ? 1 / (sigma[i] * sigma[i]) : 1.0;
      const double r = y[i] - line.intercept - line.slope * x[i];
      chi2 += w * r * r;
    }
    variance *= chi2 / static_cast<double>(n - 2);
  } else if (!weighted) {
    variance = 0;  // two points and no errors: none to give
  }
  line.slope_stderr = std::sqrt(variance);
  line.intercept_stderr = std::sqrt(variance * (sxx / sw + mx * mx));
  return line;
}

}  // namespace

// Linear in mstar, about 3.26e25 s⁻¹ m⁻² K⁻² at mstar = 1; doubling mstar therefore halves a
// cross-section.
double CrossSectionFactor(double mstar) {
  return 2 * std::sqrt(3.0) * std::pow(2 * std::numbers::pi, 1.5) * kBoltzmann * kBoltzmann *
         mstar * kElectronMass / (kPlanck * kPlanck * kPlanck);
}

// The order of steps matters: convert, drop bad points, sort, then average repeats, which looks
// only at neighbours. A spectrum that loses all its points still yields a curve with empty
// columns.
std::vector<AdmittanceCurve> AdmittanceCurves(const std::vector<Spectrum>& spectra,
                                              const AdmittanceReading& how) {
  std::vector<AdmittanceCurve> curves;
  for (const Spectrum& s : spectra) {
    AdmittanceCurve c;
    static_cast<Provenance&>(c) = s;
    c.temperature = s.temperature;
    c.temperature_from = s.temperature_from;
    if (!c.temperature) {
      c.temperature = TemperatureInName(s.file);
      if (c.temperature) c.temperature_from = "file name";
    }
    c.bias = s.potential;
    c.area = s.area;
    c.notes = s.notes;
    struct Point {
      double f, c, g;
    };
    std::vector<Point> points;
    size_t dropped = 0;
    for (size_t i = 0; i < s.frequency.size(); ++i) {
      const double w = 2 * std::numbers::pi * s.frequency[i];
      // The series resistance must come off before the inversion, since 1/z mixes real and
      // imaginary parts. The series model reads only the imaginary part, so there it has no
      // effect.
      const std::complex<double> z(s.z_real[i] - how.series_resistance, s.z_imag[i]);
      double cap, g = 0;
      if (how.model == CapacitanceModel::Series) {
        cap = -1 / (w * z.imag());
      } else {
        const std::complex<double> y = 1.0 / z;
        cap = y.imag() / w;
        g = y.real();
      }
      // Written as !(cap > 0) so that NaN is dropped too. A frequency of 0 also ends here, because
      // dividing by w = 0 gives infinity or NaN.
      if (!(cap > 0) || !std::isfinite(cap) || !std::isfinite(g)) {
        ++dropped;
        continue;
      }
      points.push_back({s.frequency[i], cap, g});
    }
    if (dropped)
      c.notes.push_back(std::to_string(dropped) + " points with C <= 0 (inductive) left out");
    const bool ascending = std::is_sorted(points.begin(), points.end(),
                                          [](const Point& a, const Point& b) { return a.f < b.f; });
    if (!ascending) {
      std::stable_sort(points.begin(), points.end(),
                       [](const Point& a, const Point& b) { return a.f < b.f; });
      c.notes.push_back("frequencies put in ascending order");
    }
    // A frequency measured twice: the mean of its points.
    size_t repeated = 0;
    // Each pass takes the run [i, j) of exactly equal frequencies: three points at 100 Hz give k =
    // 3, add 2 to repeated and leave one point. A NaN frequency, unequal to itself, would keep
    // this loop from ending; its C is NaN as well, so it was dropped above.
    for (size_t i = 0; i < points.size();) {
      size_t j = i;
      double sc = 0, sg = 0;
      while (j < points.size() && points[j].f == points[i].f) {
        sc += points[j].c;
        sg += points[j].g;
        ++j;
      }
      const double k = static_cast<double>(j - i);
      repeated += j - i - 1;
      c.frequency.push_back(points[i].f);
      c.capacitance.push_back(sc / k);
      if (how.model != CapacitanceModel::Series) c.conductance.push_back(sg / k);
      i = j;
    }
    if (repeated) c.notes.push_back(std::to_string(repeated) + " repeated frequencies averaged");
    curves.push_back(std::move(c));
  }
  return curves;
}

// Throws at the first setting that fails, so the order of the tests decides which message is seen.
// The range tests are negated so that NaN fails them. dos does not demand an area here, because
// AnalyzeAdmittance can take it from the curves.
void CheckAdmittanceSettings(const AdmittanceSettings& settings, const AdmittanceReading& how,
                             bool options) {
  const std::string dash = options ? "--" : "";
  const auto name = [&](const char* n) { return dash + n; };
  if (!(settings.mstar > 0) || !std::isfinite(settings.mstar))
    throw SettingError(name("mstar") + " must be a number > 0, not " + ShortestText(settings.mstar),
                       "mstar");
  if (!(how.series_resistance >= 0) || !std::isfinite(how.series_resistance))
    throw SettingError(
        name("rs") + " must be a number >= 0, not " + ShortestText(how.series_resistance), "rs");
  for (const auto& [value, n] : {std::pair{settings.vbi, "vbi"}, std::pair{settings.epsr, "epsr"},
                                 std::pair{settings.area, "area"}})
    if (value && (!(*value > 0) || !std::isfinite(*value)))
      throw SettingError(name(n) + " must be a number > 0, not " + ShortestText(*value), n);
  if (settings.dos && (!settings.vbi || !settings.epsr))
    throw SettingError(name("dos") + " needs " + name("vbi") + " and " + name("epsr"), "vbi,epsr");
  if (!settings.dos && (settings.vbi || settings.epsr || settings.area))
    throw SettingError(
        name("vbi") + ", " + name("epsr") + " and " + name("area") + " go with " + name("dos"),
        "dos");
}

namespace {

// A step followed across temperatures: positions in the bias's curves (by
// temperature) and the step's index in each.
struct Chain {
  // at[j] and step[j] belong together, and `at` rises by exactly one per entry, because a chain
  // that misses a position is closed for good. An empty reason means the chain begins at the first
  // position or reaches the last.
  std::vector<size_t> at, step;
  std::string start_why, end_why;  // why it does not reach further down, up
};

// C_hf and ΔC may change by this part from one temperature to the next and
// stay the same feature; a trap's step keeps both within a few per cent.
// Values under 2 % of the step's low-frequency C count as that much (a
// roll-off's C_hf is about zero, and its scatter about zero no change).
constexpr double kContinuous = 0.15;
// With C_hf 1 pF and ΔC 99 pF the floor is about 2 pF: a change of C_hf from 1 to 1.2 pF counts as
// 0.2/2 = 0.1 and passes kContinuous, where 0.2/1 would not.
constexpr double kFloor = 0.02;
constexpr double kSignificantEa = 2.5;  // standard errors

// The percentage is relative to `from`, while Distance divides by the smaller value: a fall from
// 100 to 80 reads as 20 % here but counts as 0.25 there.
std::string Change(const char* what, double from, double to) {
  if (!(from > 0))
    return std::string(what) + " changes from " + ShortestText(from) + " to " + ShortestText(to) +
           " F";
  const double change = to / from - 1;
  return std::string(what) + (change < 0 ? " falls " : " rises ") +
         std::to_string(static_cast<int>(std::lround(100 * std::fabs(change)))) + " %";
}

// How far `b` lies from `a` in C_hf and ΔC, each relative to the smaller
// (at least the floor).
std::pair<double, double> Distance(const Inflection& a, const Inflection& b) {
  const double floor = kFloor * std::max(a.c_hf + a.dc, b.c_hf + b.dc);
  const auto apart = [&](double x, double y) {
    return std::fabs(y - x) / std::max(std::min(x, y), floor);
  };
  return {apart(a.c_hf, b.c_hf), apart(a.dc, b.dc)};
}

// Why the step `b` at `tb` is not the continuation of `a` at `ta`, or "".
std::string Discontinuity(const Inflection& a, double ta, const Inflection& b, double tb) {
  // The first test that fails gives the words, so a step that breaks several rules reports one.
  // The comparisons are negated so that NaN counts as a break.
  const std::string between = "from " + Kelvin(ta) + " to " + Kelvin(tb) + " K ";
  const auto [c_hf, dc] = Distance(a, b);
  if (!(b.f0 > a.f0)) return between + "f0 does not rise";
  if (!(c_hf <= kContinuous)) return between + Change("C_hf", a.c_hf, b.c_hf);
  if (!(dc <= kContinuous)) return between + Change("ΔC", a.dc, b.dc);
  return "";
}

// A NaN would break the ordering std::sort needs, so a non-finite sum becomes the largest double.
// That is still below infinity, so the search for the nearest step can pick it.
double Cost(const Inflection& a, const Inflection& b) {
  const auto [c_hf, dc] = Distance(a, b);
  const double cost = c_hf + dc;
  return std::isfinite(cost) ? cost : std::numeric_limits<double>::max();
}

}  // namespace

// Goes bias by bias through chains, lines, choice of traps and results, and last the density of
// states, which needs the first trap's prefactor. An exception at one bias ends the whole
// analysis, and lines found at earlier biases are lost with it.
AdmittanceResult AnalyzeAdmittance(std::vector<AdmittanceCurve> curves,
                                   const AdmittanceSettings& settings) {
  // The numbers of the density of states count only with it (the workbench
  // keeps them in their boxes while it is off).
  AdmittanceSettings checked = settings;
  if (!checked.dos) checked.vbi = checked.epsr = checked.area = std::nullopt;
  CheckAdmittanceSettings(checked, AdmittanceReading{}, false);
  // Must come before the sort, whose comparison dereferences temperature.
  for (const AdmittanceCurve& c : curves)
    if (!c.temperature)
      throw EInOutError(c.file + ": no temperature for curve " + std::to_string(c.index) +
                        " (a header line, a temperature column or a number in the file name "
                        "such as _123K gives it)");
  std::stable_sort(curves.begin(), curves.end(),
                   [](const AdmittanceCurve& a, const AdmittanceCurve& b) {
                     const double ba = a.bias.value_or(0), bb = b.bias.value_or(0);
                     if (a.bias.has_value() != b.bias.has_value()) return !a.bias.has_value();
                     if (ba != bb) return ba < bb;
                     return *a.temperature < *b.temperature;
                   });
  AdmittanceResult result;
  result.curves = std::move(curves);
  for (const AdmittanceCurve& c : result.curves) {
    result.inflections.push_back(FindInflection(c.frequency, c.capacitance, c.conductance));
    result.steps.push_back(FindSteps(c.frequency, c.capacitance, c.conductance));
  }

  // Arrhenius lines per bias (within 1 mV).
  std::map<long long, std::vector<size_t>> by_bias;
  std::vector<long long> order;
  for (size_t i = 0; i < result.curves.size(); ++i) {
    const auto& b = result.curves[i].bias;
    // Rounding to whole millivolts forms the groups: 0.0996 V and 0.1004 V both give 100, 0.1006 V
    // gives 101. The smallest long long stands for no bias, apart from a true 0 V.
    const long long key = b ? std::llround(*b * 1e3) : std::numeric_limits<long long>::min();
    if (!by_bias.count(key)) order.push_back(key);
    by_bias[key].push_back(i);
  }
  const double gamma = CrossSectionFactor(settings.mstar);
  for (long long key : order) {
    const std::vector<size_t>& members = by_bias[key];
    // Three kinds of index meet from here on: k is a position within this bias, members[k] the
    // index into result.curves, inflections and steps, and s a step within one curve. Chains store
    // positions, results store curve indices.
    const auto temperature = [&](size_t k) { return *result.curves[members[k]].temperature; };
    const auto step = [&](size_t k, size_t s) -> const Inflection& {
      return result.steps[members[k]][s];
    };
    const auto no_step = [&](size_t k) {
      const Inflection& in = result.inflections[members[k]];
      return "no step in the window" + (in.why.empty() ? std::string() : " (" + in.why + ")");
    };

    // Follow each step from one temperature to the next: a step continues
    // the chain whose last step it resembles most, where f0 rises and C_hf
    // and ΔC stay within kContinuous.
    std::vector<Chain> chains;
    std::vector<size_t> open;  // chains ending at the previous position
    for (size_t k = 0; k < members.size(); ++k) {
      const size_t count = result.steps[members[k]].size();
      std::vector<bool> taken(count, false);
      std::vector<size_t> next_open;
      std::vector<std::string> start_why(count);
      // The pairs by cost, cheapest first.
      struct Pair {
        double cost;
        size_t chain, s;
      };
      std::vector<Pair> pairs;
      // `open` is empty at k = 0, so temperature(k - 1) is not asked for there.
      for (size_t ci : open)
        for (size_t s = 0; s < count; ++s) {
          const Chain& c = chains[ci];
          const Inflection& last = step(c.at.back(), c.step.back());
          const std::string why =
              Discontinuity(last, temperature(k - 1), step(k, s), temperature(k));
          if (why.empty())
            pairs.push_back({Cost(last, step(k, s)), ci, s});
          else if (start_why[s].empty())
            start_why[s] = why;
        }
      std::sort(pairs.begin(), pairs.end(),
                [](const Pair& a, const Pair& b) { return a.cost < b.cost; });
      std::vector<bool> continued(chains.size(), false);
      // Greedy and one to one. With chain 0 at cost 0.02 to step 0 and 0.10 to step 1, and chain 1
      // at 0.05 and 0.12, chain 0 gets step 0 and chain 1 falls back to step 1.
      for (const Pair& p : pairs) {
        if (taken[p.s] || continued[p.chain]) continue;
        taken[p.s] = continued[p.chain] = true;
        chains[p.chain].at.push_back(k);
        chains[p.chain].step.push_back(p.s);
        next_open.push_back(p.chain);
      }
      for (size_t ci : open)
        if (!continued[ci]) {
          // Why it stops here: the nearest step's discontinuity, or none.
          const Chain& c = chains[ci];
          const Inflection& last = step(c.at.back(), c.step.back());
          std::string why;
          double best = std::numeric_limits<double>::infinity();
          for (size_t s = 0; s < count; ++s)
            if (Cost(last, step(k, s)) < best) {
              best = Cost(last, step(k, s));
              why = Discontinuity(last, temperature(k - 1), step(k, s), temperature(k));
            }
          if (why.empty())
            why = count ? "at " + Kelvin(temperature(k)) + " K its step continues another"
                        : "at " + Kelvin(temperature(k)) + " K " + no_step(k);
          chains[ci].end_why = why;
        }
      for (size_t s = 0; s < count; ++s)
        if (!taken[s]) {
          // A step that continues nothing starts its own chain, so each step belongs to exactly
          // one. Its index goes into next_open before the push_back, while chains.size() is still
          // the new chain's position.
          Chain c;
          c.at = {k};
          c.step = {s};
          c.start_why = k == 0 ? std::string()
                        : !start_why[s].empty()
                            ? start_why[s]
                            : "at " + Kelvin(temperature(k - 1)) + " K " + no_step(k - 1);
          next_open.push_back(chains.size());
          chains.push_back(std::move(c));
        }
      open = std::move(next_open);
    }

    // Each chain's line; those with Ea > 0 are traps.
    const auto fit = [&](const Chain& c, size_t from, size_t to) {
      // Fits entries [from, to) of a chain. The relative error of f0 is the absolute error of its
      // logarithm, which FitLine wants as sigma; T is taken as exact. The slope is -Ea/k, in
      // kelvin.
      std::vector<double> x, y, sy;
      for (size_t j = from; j < to; ++j) {
        const Inflection& in = step(c.at[j], c.step[j]);
        const double t = temperature(c.at[j]), w0 = 2 * std::numbers::pi * in.f0;
        x.push_back(1 / t);
        y.push_back(settings.t2 ? std::log(w0 / (t * t)) : std::log(w0));
        sy.push_back(in.f0_stderr / in.f0);
      }
      return FitLine(x, y, sy);
    };
    struct Candidate {
      size_t chain;
      ArrheniusLine line;
    };
    std::vector<Candidate> traps;
    std::vector<std::string> chain_why(chains.size());
    for (size_t ci = 0; ci < chains.size(); ++ci) {
      const Chain& c = chains[ci];
      if (c.at.size() < 2) continue;
      const ArrheniusLine line = fit(c, 0, c.at.size());
      // A trap's Ea stands clear of zero; a roll-off's f0 barely moves.
      if (-line.slope > kSignificantEa * line.slope_stderr)
        traps.push_back({ci, line});
      else
        chain_why[ci] = "the run " + Kelvin(temperature(c.at.front())) + "–" +
                        Kelvin(temperature(c.at.back())) + " K gives Ea " +
                        (-line.slope > 0 ? "within 2.5 standard errors of 0" : "<= 0") +
                        ": f0 does not follow a trap's emission (a series resistance's "
                        "roll-off?)";
    }
    // The longest run is the trap; another whose step is there at 3 or more
    // of its temperatures is a second trap, and runs before or after it are
    // the same step changed in character.
    std::stable_sort(traps.begin(), traps.end(), [&](const Candidate& a, const Candidate& b) {
      return chains[a.chain].at.size() > chains[b.chain].at.size();
    });
    std::vector<Candidate> chosen;
    // The longest run, first after the sort, is taken outright. If it spans positions 0 to 7, a
    // run over 2 to 5 shares four and joins it, while one over 8 to 11 shares none and is dropped.
    for (const Candidate& t : traps) {
      if (chosen.empty()) {
        chosen.push_back(t);
        continue;
      }
      const Chain& c = chains[t.chain];
      size_t shared = 0;
      for (size_t k : c.at)
        for (const Candidate& other : chosen) {
          const auto& at = chains[other.chain].at;
          shared += std::find(at.begin(), at.end(), k) != at.end();
        }
      if (c.at.size() >= 3 && shared >= 3) chosen.push_back(t);
    }
    // With no trap the error gives one reason per curve. A curve without steps gives its
    // inflection's; otherwise a chain through it speaks, a rejected line before a broken start,
    // and that before a broken end.
    if (chosen.empty()) {
      const auto& bias = result.curves[members.front()].bias;
      std::string left_out;
      for (size_t k = 0; k < members.size(); ++k) {
        std::string why =
            result.steps[members[k]].empty() ? result.inflections[members[k]].why : "";
        for (size_t ci = 0; ci < chains.size() && why.empty(); ++ci)
          if (std::find(chains[ci].at.begin(), chains[ci].at.end(), k) != chains[ci].at.end())
            why = !chain_why[ci].empty()          ? chain_why[ci]
                  : !chains[ci].start_why.empty() ? chains[ci].start_why
                                                  : chains[ci].end_why;
        left_out +=
            "\n  " + CurveName(result.curves[members[k]]) + ": " + (why.empty() ? no_step(k) : why);
      }
      // Counts temperatures rather than curves: for 120, 120 and 130 K, all with steps, the second
      // 120 K is skipped and the count is 2.
      size_t with_steps = 0;
      for (size_t k = 0; k < members.size(); ++k)
        with_steps +=
            !result.steps[members[k]].empty() && (k == 0 || temperature(k) != temperature(k - 1) ||
                                                  result.steps[members[k - 1]].empty());
      // Steps at 2 temperatures or more, and none a trap's: no trap.
      const bool negative = with_steps >= 2;
      throw EFitError(std::string(negative ? "no trap" : "fewer than 2 usable temperatures") +
                      (bias ? " at " + ShortestText(*bias) + " V" : std::string()) +
                      (negative ? std::string() : " (" + std::to_string(with_steps) + ")") +
                      "; left out:" + left_out);
    }
    // Numbered by f0 at the first shared temperature: the slowest first.
    std::stable_sort(chosen.begin(), chosen.end(), [&](const Candidate& a, const Candidate& b) {
      const Chain &ca = chains[a.chain], &cb = chains[b.chain];
      return step(ca.at.front(), ca.step.front()).f0 * temperature(cb.at.front()) <
             step(cb.at.front(), cb.step.front()).f0 * temperature(ca.at.front());
    });

    size_t first_line = result.arrhenius.size();
    for (size_t n = 0; n < chosen.size(); ++n) {
      const Chain& c = chains[chosen[n].chain];
      const ArrheniusLine& line = chosen[n].line;
      Arrhenius a;
      a.bias = result.curves[members.front()].bias;
      a.trap = n + 1;
      a.t2 = settings.t2;
      a.mstar = settings.mstar;
      a.slope = line.slope;
      a.intercept = line.intercept;
      // The slope is in kelvin and the constant in eV/K: -3000 K gives about 0.2585 eV.
      a.ea = -line.slope * kBoltzmannEv;
      a.ea_stderr = line.slope_stderr * kBoltzmannEv;
      a.prefactor = std::exp(line.intercept) / 2;
      // Both are exp(intercept) times a constant: the intercept's error is their relative one.
      a.prefactor_stderr = a.prefactor * line.intercept_stderr;
      // Without the T² the prefactor is a plain rate, which gamma cannot turn into an area, so
      // sigma stays empty.
      if (settings.t2) {
        a.sigma = a.prefactor / gamma;
        a.sigma_stderr = a.prefactor_stderr / gamma;
      }
      for (size_t j = 0; j < c.at.size(); ++j) {
        a.used.push_back(members[c.at[j]]);
        a.temperatures.push_back(temperature(c.at[j]));
        a.f0.push_back(step(c.at[j], c.step[j]).f0);
      }
      a.t_from = a.temperatures.front();
      a.t_to = a.temperatures.back();
      // The spread over sub-runs of 3 temperatures and half the run or more.
      const size_t m = c.at.size(), least = std::max<size_t>(3, (m + 1) / 2);
      for (size_t from = 0; from < m; ++from)
        for (size_t to = from + least; to <= m; ++to) {
          if (to - from == m) continue;
          const ArrheniusLine sub = fit(c, from, to);
          const double d = std::fabs(sub.slope - line.slope) * kBoltzmannEv;
          // A sub-run shares its points with the full run, so the error of their difference is the
          // root of the difference of the variances, not of the sum. Scatter can make the
          // sub-run's error the smaller, hence the floor at 0. Errors of 5 and 3 meV give 4 meV,
          // so a shift of 20 meV counts as 20 - 10 = 10 meV.
          const double apart = std::sqrt(std::max(0.0, sub.slope_stderr * sub.slope_stderr -
                                                           line.slope_stderr * line.slope_stderr)) *
                               kBoltzmannEv;
          if (std::isfinite(d)) a.ea_spread = std::max(a.ea_spread, d - 2.5 * apart);
        }
      a.ea_uncertainty = std::max(a.ea_stderr, a.ea_spread);
      // The curves outside this line, and why.
      for (size_t k = 0; k < members.size(); ++k) {
        // The first reason that fits is kept: no step at all, a step on another chosen trap, a
        // rejected run, and last the break at this chain's start for lower positions or at its end
        // for higher ones.
        if (std::find(c.at.begin(), c.at.end(), k) != c.at.end()) continue;
        std::string why;
        if (result.steps[members[k]].empty()) {
          why = no_step(k);
        } else {
          for (size_t o = 0; o < chosen.size() && why.empty(); ++o) {
            const auto& at = chains[chosen[o].chain].at;
            if (o != n && std::find(at.begin(), at.end(), k) != at.end())
              why = "its step is trap " + std::to_string(o + 1) + "'s";
          }
          for (size_t ci = 0; ci < chains.size() && why.empty(); ++ci)
            if (std::find(chains[ci].at.begin(), chains[ci].at.end(), k) != chains[ci].at.end() &&
                !chain_why[ci].empty())
              why = chain_why[ci];
          if (why.empty())
            why =
                "the step is not the same feature: " + (k < c.at.front() ? c.start_why : c.end_why);
        }
        a.left_out.push_back({members[k], why});
      }
      result.arrhenius.push_back(std::move(a));
    }

    if (!settings.dos) continue;
    // The reference stays valid because nothing more is appended to result.arrhenius in this pass.
    // The first trap's prefactor sets the energy scale for all curves of the bias, those outside
    // its line included.
    const Arrhenius& a = result.arrhenius[first_line];
    for (size_t i : members) {
      const AdmittanceCurve& c = result.curves[i];
      const Inflection& in = result.inflections[i];
      // The setting overrides the file's area; a missing one becomes 0 and is refused by the same
      // test as zero, negative and NaN values.
      const double area = settings.area ? *settings.area : c.area.value_or(0);
      if (!(area > 0))
        throw SettingError(c.file + ": the density of states needs the area (the file states none)",
                           "area");
      const double t = *c.temperature;
      const double kt = kBoltzmannEv * t;
      const double c_hf = in.method == "fit" && in.c_hf > 0 ? in.c_hf : c.capacitance.back();
      DensityOfStates d;
      d.curve = i;
      d.temperature = t;
      d.width = kCodataConstants.vacuum_permittivity * *settings.epsr * area / c_hf;
      // ν0 = ξT² (or ν0 itself without the T²) at this temperature.
      const double nu0 = settings.t2 ? a.prefactor * t * t : a.prefactor;
      for (size_t k = 0; k < c.frequency.size(); ++k) {
        const double w = 2 * std::numbers::pi * c.frequency[k];
        // Higher frequency means lower energy. At 300 K with nu0 = 1e12 s⁻¹ and 1 kHz,
        // ln(2e12/6283) = 19.58, times kt = 0.02585 eV, gives about 0.51 eV. Past w = 2 nu0 the
        // energy is negative.
        d.energy.push_back(kt * std::log(2 * nu0 / w));
        d.nt.push_back(*settings.vbi * in.minus_f_dc_df[k] /
                       (area * kCodataConstants.elementary_charge * d.width * kt));
      }
      result.dos.push_back(std::move(d));
    }
  }
  return result;
}

}  // namespace cv
