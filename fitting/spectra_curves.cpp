#include "fitting/spectra_curves.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "fitting/kk_test.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

MeasuredCurve Base(const Spectrum& first, const std::string& name) {
  MeasuredCurve c;
  c.file = name;
  c.layout = first.layout;
  c.encoding = "";
  c.area = first.area;
  c.temperature = first.temperature;
  c.direction = "sorted";
  return c;
}

// Puts the curve's points in voltage order.
void SortByVoltage(MeasuredCurve& c) {
  std::vector<size_t> order(c.voltage.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return c.voltage[a] < c.voltage[b]; });
  Values v, cap;
  for (size_t i : order) {
    v.push_back(c.voltage[i]);
    cap.push_back(c.capacitance[i]);
  }
  c.voltage = std::move(v);
  c.capacitance = std::move(cap);
}

}  // namespace

std::vector<MeasuredCurve> CurvesFromSpectra(const std::vector<Spectrum>& spectra,
                                             const std::string& name, const SpectraToCurves& how) {
  if (spectra.empty()) throw EInOutError(name + ": no spectrum");
  for (const Spectrum& s : spectra)
    if (!s.potential)
      throw EInOutError(s.file + ": no potential stated for spectrum " + std::to_string(s.index) +
                        " (the header, a potential column or a bias column gives it)");
  // Why each spectrum fails the Kramers-Kronig test, or empty where it passes
  // or cannot be judged.
  std::vector<std::string> failed(spectra.size());
  for (size_t i = 0; i < spectra.size(); ++i) {
    const Spectrum& s = spectra[i];
    const KkTest t = TestKramersKronig(s.frequency, s.z_real, s.z_imag);
    if (t.valid == false)
      failed[i] = s.file + " spectrum " + std::to_string(s.index) + " at " +
                  ShortestText(*s.potential) + " V fails the Kramers-Kronig test: " + t.why;
  }
  std::vector<MeasuredCurve> curves;
  if (how.circuit) {
    // One curve per channel, in the order the channels first come.
    std::map<int, size_t> by_channel;
    for (size_t si = 0; si < spectra.size(); ++si) {
      const Spectrum& s = spectra[si];
      const int channel = s.channel.value_or(-1);
      auto it = by_channel.find(channel);
      if (it == by_channel.end()) {
        it = by_channel.emplace(channel, curves.size()).first;
        MeasuredCurve c = Base(s, name);
        c.c_from = "circuit";
        c.circuit = CircuitName(*how.circuit);
        c.ceff = CeffName(*how.circuit, how.ceff);
        c.columns = {std::string("C_eff of ") + CircuitName(*how.circuit) + " (" + c.ceff + ")"};
        if (channel >= 0) c.block = "channel " + std::to_string(channel);
        c.kk_failed.emplace();
        c.kk_kept = how.keep_invalid;
        curves.push_back(std::move(c));
      }
      MeasuredCurve& c = curves[it->second];
      double ceff = std::nan("");
      try {
        const CircuitFit fit = FitCircuit(s.frequency, s.z_real, s.z_imag, *how.circuit, how.ceff);
        if (!fit.problem.empty()) throw EFitError(fit.problem);
        if (!fit.Determined("Ceff"))
          throw EFitError("C_eff not determined (" + fit.not_determined.at("Ceff") + ")");
        ceff = fit.ceff;
      } catch (const Exception& e) {
        c.notes.push_back(s.file + " spectrum " + std::to_string(s.index) + " at " +
                          ShortestText(*s.potential) + " V left out: " + e.Message());
      }
      if (!failed[si].empty()) c.kk_failed->push_back({*s.potential, ceff, failed[si]});
      if (std::isfinite(ceff) && (failed[si].empty() || how.keep_invalid)) {
        c.voltage.push_back(*s.potential);
        c.capacitance.push_back(ceff);
      }
    }
    std::vector<MeasuredCurve> kept;
    for (MeasuredCurve& c : curves) {
      if (c.voltage.empty() && !c.kk_failed->empty())
        throw EFitError(name + ": no spectrum is left; " + c.kk_failed->front().why +
                        (c.kk_failed->size() > 1 ? ", and so do the others" : "") +
                        " (keeping invalid spectra fits them anyway)");
      if (c.voltage.empty())
        throw EFitError(name + ": the circuit fits no spectrum" +
                        (c.notes.empty() ? std::string() : " (" + c.notes.front() + ")"));
      SortByVoltage(c);
      kept.push_back(std::move(c));
    }
    if (how.each_frequency_too) {
      SpectraToCurves plain = how;
      plain.circuit.reset();
      try {
        for (MeasuredCurve& c : CurvesFromSpectra(spectra, name, plain))
          kept.push_back(std::move(c));
      } catch (const EInOutError&) {
        // No single-frequency point: the C_eff curves stand alone.
      }
    }
    for (size_t i = 0; i < kept.size(); ++i) kept[i].index = i + 1;
    return kept;
  }
  // C at each frequency: frequencies within 1 % of a curve's first are its.
  struct Point {
    double f, e, c;
    size_t spectrum;
  };
  std::vector<Point> points;
  for (size_t si = 0; si < spectra.size(); ++si) {
    const Spectrum& s = spectra[si];
    for (size_t i = 0; i < s.frequency.size(); ++i) {
      const double w = 2 * std::numbers::pi * s.frequency[i];
      const double re = s.z_real[i] - how.series_resistance, im = s.z_imag[i];
      const bool parallel = how.model == CapacitanceModel::Parallel;
      const double c = parallel ? -im / (w * (re * re + im * im)) : -1 / (w * im);
      if (!std::isfinite(c) || im == 0) continue;
      points.push_back({s.frequency[i], *s.potential, c, si});
    }
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& a, const Point& b) { return a.f > b.f; });
  for (size_t i = 0; i < points.size();) {
    size_t j = i;
    while (j < points.size() && points[j].f >= points[i].f / 1.01) ++j;
    MeasuredCurve c = Base(spectra.front(), name);
    c.c_from = how.model == CapacitanceModel::Parallel ? "parallel" : "series";
    c.columns = {"E of each spectrum", "Z' and Z'' at the frequency"};
    c.kk_failed.emplace();
    c.kk_kept = how.keep_invalid;
    double sum = 0;
    for (size_t k = i; k < j; ++k) {
      const std::string& why = failed[points[k].spectrum];
      if (!why.empty()) c.kk_failed->push_back({points[k].e, points[k].c, why});
      if (why.empty() || how.keep_invalid) {
        c.voltage.push_back(points[k].e);
        c.capacitance.push_back(points[k].c);
      }
      sum += points[k].f;
    }
    c.frequency = sum / static_cast<double>(j - i);
    SortByVoltage(c);
    if (!c.voltage.empty()) curves.push_back(std::move(c));
    i = j;
  }
  if (curves.empty() && !points.empty())
    throw EFitError(name + ": no spectrum is left; " +
                    *std::find_if(failed.begin(), failed.end(),
                                  [](const std::string& w) { return !w.empty(); }) +
                    ", and so may the others (keeping invalid spectra fits them anyway)");
  if (curves.empty()) throw EInOutError(name + ": no point with a capacitance");
  for (size_t i = 0; i < curves.size(); ++i) curves[i].index = i + 1;
  return curves;
}

MeasuredCurve WithInvalidSpectra(MeasuredCurve curve, bool keep) {
  if (!curve.kk_failed || curve.kk_kept == keep) return curve;
  for (const MeasuredCurve::KkFailure& failure : *curve.kk_failed) {
    if (!std::isfinite(failure.capacitance)) continue;
    if (keep) {
      curve.voltage.push_back(failure.potential);
      curve.capacitance.push_back(failure.capacitance);
      continue;
    }
    for (size_t i = 0; i < curve.voltage.size(); ++i)
      if (curve.voltage[i] == failure.potential && curve.capacitance[i] == failure.capacitance) {
        curve.voltage.erase(curve.voltage.begin() + std::ptrdiff_t(i));
        curve.capacitance.erase(curve.capacitance.begin() + std::ptrdiff_t(i));
        break;
      }
  }
  curve.kk_kept = keep;
  SortByVoltage(curve);
  return curve;
}

}  // namespace cv
