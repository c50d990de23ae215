#include "fitting/admittance.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numeric>

#include "fitting/analysis_request.h"
#include "fitting/constants.h"
#include "fitting/series.h"
#include "fitting/spectra_curves.h"
#include "runtime/shortest_text.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPlanck = 6.62607015e-34;        // J s
constexpr double kElectronMass = 9.1093837015e-31;  // kg
constexpr double kBoltzmannEv = kBoltzmann / kCodataConstants.elementary_charge;  // eV/K

std::string CurveName(const AdmittanceCurve& c) {
  std::string name = c.file + " (curve " + std::to_string(c.index);
  if (c.temperature) name += ", " + ShortestText(*c.temperature) + " K";
  return name + ")";
}

// A straight line through (x, y) weighted by 1/σ²: slope, intercept and the
// slope's standard error, scaled by the scatter where there are more than
// two points (as scipy's curve_fit does by default).
struct Line {
  double slope = 0, intercept = 0, slope_stderr = 0;
};

Line FitLine(const std::vector<double>& x, const std::vector<double>& y,
             const std::vector<double>& sigma) {
  const size_t n = x.size();
  bool weighted = true;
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
  Line line;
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
  return line;
}

}  // namespace

double CrossSectionFactor(double mstar) {
  return 2 * std::sqrt(3.0) * std::pow(2 * kPi, 1.5) * kBoltzmann * kBoltzmann * mstar *
         kElectronMass / (kPlanck * kPlanck * kPlanck);
}

std::vector<AdmittanceCurve> AdmittanceCurves(const std::vector<Spectrum>& spectra,
                                              const AdmittanceReading& how) {
  std::vector<AdmittanceCurve> curves;
  for (const Spectrum& s : spectra) {
    AdmittanceCurve c;
    c.file = s.file;
    c.index = s.index;
    c.layout = s.layout;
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
      const double w = 2 * kPi * s.frequency[i];
      const std::complex<double> z(s.z_real[i] - how.series_resistance, s.z_imag[i]);
      double cap, g = 0;
      if (how.model == CapacitanceModel::Series) {
        cap = -1 / (w * z.imag());
      } else {
        const std::complex<double> y = 1.0 / z;
        cap = y.imag() / w;
        g = y.real();
      }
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

std::vector<AdmittanceCurve> ReadAdmittanceCurves(const std::vector<std::string>& paths,
                                                  const AdmittanceReading& how,
                                                  std::vector<std::string>* skipped) {
  std::vector<AdmittanceCurve> curves;
  for (const std::string& path : paths) {
    const std::vector<std::string> files = ExpandFolders({path});
    const bool folder = files.size() != 1 || files.front() != path;
    for (const std::string& file : files) {
      std::vector<Spectrum> spectra;
      try {
        spectra = ReadSpectra(file);
      } catch (const EInOutError& e) {
        if (!folder) throw;
        if (skipped) skipped->push_back(e.Message());
        continue;
      }
      for (AdmittanceCurve& c : AdmittanceCurves(spectra, how)) curves.push_back(std::move(c));
    }
  }
  return curves;
}

AdmittanceResult AnalyzeAdmittance(std::vector<AdmittanceCurve> curves,
                                   const AdmittanceSettings& settings) {
  if (!(settings.mstar > 0) || !std::isfinite(settings.mstar))
    throw SettingError("m*/m0 must be a number > 0, not " + ShortestText(settings.mstar), "mstar");
  if (settings.dos) {
    if (!settings.vbi) throw SettingError("the density of states needs Vbi", "vbi");
    if (!settings.epsr) throw SettingError("the density of states needs εr", "epsr");
    if (!(*settings.vbi > 0) || !std::isfinite(*settings.vbi))
      throw SettingError("Vbi must be a number > 0 (V), not " + ShortestText(*settings.vbi), "vbi");
    if (!(*settings.epsr > 0) || !std::isfinite(*settings.epsr))
      throw SettingError("εr must be a number > 0, not " + ShortestText(*settings.epsr), "epsr");
    if (settings.area && (!(*settings.area > 0) || !std::isfinite(*settings.area)))
      throw SettingError("the area must be a number > 0 (m²), not " + ShortestText(*settings.area),
                         "area");
  }
  for (const AdmittanceCurve& c : curves)
    if (!c.temperature)
      throw EInOutError(c.file + ": no temperature for curve " + std::to_string(c.index) +
                        " (a header line, a temperature column or a number in the file name "
                        "such as _123K gives it)");
  std::stable_sort(curves.begin(), curves.end(), [](const AdmittanceCurve& a, const AdmittanceCurve& b) {
    const double ba = a.bias.value_or(0), bb = b.bias.value_or(0);
    if (a.bias.has_value() != b.bias.has_value()) return !a.bias.has_value();
    if (ba != bb) return ba < bb;
    return *a.temperature < *b.temperature;
  });
  AdmittanceResult result;
  result.curves = std::move(curves);
  for (const AdmittanceCurve& c : result.curves)
    result.inflections.push_back(FindInflection(c.frequency, c.capacitance, c.conductance));

  // One Arrhenius line per bias (within 1 mV).
  std::map<long long, std::vector<size_t>> by_bias;
  std::vector<long long> order;
  for (size_t i = 0; i < result.curves.size(); ++i) {
    const auto& b = result.curves[i].bias;
    const long long key = b ? std::llround(*b * 1e3) : std::numeric_limits<long long>::min();
    if (!by_bias.count(key)) order.push_back(key);
    by_bias[key].push_back(i);
  }
  const double gamma = CrossSectionFactor(settings.mstar);
  for (long long key : order) {
    const std::vector<size_t>& members = by_bias[key];
    std::vector<double> x, y, sy, temps;
    std::vector<size_t> used;
    std::string left_out;
    for (size_t i : members) {
      const Inflection& in = result.inflections[i];
      const double t = *result.curves[i].temperature;
      if (!in.in_window) {
        left_out += "\n  " + CurveName(result.curves[i]) + ": " + in.why;
        continue;
      }
      const double w0 = 2 * kPi * in.f0;
      x.push_back(1 / t);
      y.push_back(settings.t2 ? std::log(w0 / (t * t)) : std::log(w0));
      sy.push_back(in.f0_stderr / in.f0);
      temps.push_back(t);
      used.push_back(i);
    }
    std::vector<double> distinct = temps;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() < 2) {
      const auto& bias = result.curves[members.front()].bias;
      throw EFitError(std::string("fewer than 2 usable temperatures") +
                      (bias ? " at " + ShortestText(*bias) + " V" : std::string()) + " (" +
                      std::to_string(distinct.size()) + "); left out:" + left_out);
    }
    const Line line = FitLine(x, y, sy);
    Arrhenius a;
    a.bias = result.curves[members.front()].bias;
    a.t2 = settings.t2;
    a.mstar = settings.mstar;
    a.slope = line.slope;
    a.intercept = line.intercept;
    a.ea = -line.slope * kBoltzmannEv;
    a.ea_stderr = line.slope_stderr * kBoltzmannEv;
    a.prefactor = std::exp(line.intercept) / 2;
    if (settings.t2) a.sigma = a.prefactor / gamma;
    a.used = used;
    a.temperatures = temps;
    result.arrhenius.push_back(a);

    if (!settings.dos) continue;
    for (size_t i : members) {
      const AdmittanceCurve& c = result.curves[i];
      const Inflection& in = result.inflections[i];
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
        const double w = 2 * kPi * c.frequency[k];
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
