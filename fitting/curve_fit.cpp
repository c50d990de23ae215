/*
 * Turns one measured C-V curve into a Mott-Schottky fit with residuals and a doping profile.
 * SelectCurves thins a file's curves and ApplyScale shifts potentials in place; FitCurve never
 * applies settings.scale itself, so the shift must come first for the window limits to refer to
 * the same potentials. AnalyzeCurve wraps FitCurve, turns its Exception into text and builds the
 * rest from the fitted line and area. The functions here keep no state between calls.
 */
#include "fitting/curve_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fitting/doping_profile.h"
#include "fitting/mos.h"
#include "fitting/series.h"
#include "runtime/exceptions.h"

namespace cv {

std::vector<MeasuredCurve> SelectCurves(std::vector<MeasuredCurve> curves,
                                        std::optional<double> frequency,
                                        const std::optional<std::string>& direction) {
  std::vector<MeasuredCurve> kept;
  std::optional<double> nearest;
  if (frequency && !curves.empty() &&
      std::none_of(curves.begin(), curves.end(),
                   [](const MeasuredCurve& c) { return c.frequency.has_value(); }))
    throw EInOutError(curves.front().file +
                      ": the file states no measuring frequency, so a frequency selects nothing");
  if (frequency) {
    // Distance is the ratio of frequencies, not their difference: for 5000 Hz between 1000 and
    // 10000, |ln| gives 1.61 against 0.69 and picks 10000, though 1000 is closer in Hz. On a tie
    // the earlier curve wins.
    double best = std::numeric_limits<double>::infinity();
    for (const MeasuredCurve& c : curves)
      if (c.frequency && std::fabs(std::log(*c.frequency / *frequency)) < best) {
        best = std::fabs(std::log(*c.frequency / *frequency));
        nearest = c.frequency;
      }
  }
  for (MeasuredCurve& c : curves) {
    // Exact comparison works because nearest was copied from one of these curves; all curves at
    // that frequency stay, while those stating none are dropped.
    if (frequency && nearest && c.frequency != nearest) continue;
    if (direction && *direction != "any" && c.direction != *direction) continue;
    kept.push_back(std::move(c));
  }
  return kept;
}

void ApplyScale(MeasuredCurve& curve, const PotentialScale& scale) {
  if (scale.name.empty()) return;
  // Returning here keeps the voltages bit for bit, where subtracting and adding the shift again
  // could round them.
  if (curve.scale == scale.name && curve.scale_shift == scale.shift) return;
  const double from = curve.scale.empty() ? 0 : curve.scale_shift;
  // Undoes the old shift before adding the new one, so shifts never pile up: 0.5 V on a scale
  // shifted by 0.2 is 0.3 V as measured, and becomes 0.95 V with a shift of 0.65.
  const auto moved = [&](double v) {
    return from == 0 ? v + scale.shift : (v - from) + scale.shift;
  };
  for (double& v : curve.voltage) v = moved(v);
  if (curve.kk_failed)
    for (MeasuredCurve::KkFailure& failure : *curve.kk_failed)
      failure.potential = moved(failure.potential);
  curve.scale = scale.name;
  curve.scale_shift = scale.shift;
}

double AreaFor(const MeasuredCurve& curve, const AnalysisSettings& settings) {
  // Comes before the settings' area, so a typed area does not rescale a capacitance that is
  // already per area.
  if (curve.per_area) return 1;
  if (settings.area) return *settings.area;
  if (curve.area) return *curve.area;
  throw EFitError(
      "no junction area: give the area (m²) or a metadata line such as 'Area (cm²): 0.01'");
}

std::optional<double> TemperatureFor(const MeasuredCurve& curve, const AnalysisSettings& settings) {
  if (settings.temperature) return settings.temperature;
  if (!settings.temperature_from_file && !settings.temperature_if_stated) return std::nullopt;
  // With both file flags set, the stricter temperature_from_file decides, and a missing
  // temperature throws.
  const std::optional<double> own = TemperatureOf(curve);
  if (!own && settings.temperature_from_file)
    throw EFitError("the file states no temperature (nor does its name, as 300K)");
  return own;
}

// Rejects unsuitable curves before fitting. Giving either window limit skips the MOS test, so such
// a curve can still be fitted over a chosen range.
FitReport FitCurve(const MeasuredCurve& curve, const AnalysisSettings& settings) {
  if (curve.c_from == "series" || curve.c_from == "parallel") {
    // C < 0 from impedance: Z'' > 0, an inductive point.
    size_t inductive = 0;
    for (double c : curve.capacitance) inductive += c < 0;
    // Integer division: 4 inductive points of 7 are refused (4 > 3), while exactly half, 3 of 6,
    // passes.
    if (inductive > curve.capacitance.size() / 2)
      throw EFitError("the curve is inductive (Z'' > 0 at " + std::to_string(inductive) + " of " +
                      std::to_string(curve.capacitance.size()) +
                      " points): it holds no depletion capacitance");
  }
  // A plateau and a floor: a MOS capacitor, whose 1/C² line would read as a
  // junction's N and Vbi that it does not have.
  if (!settings.from && !settings.to && LooksLikeMos(curve.voltage, curve.capacitance))
    throw EFitError(
        "the curve looks like a MOS capacitor (an accumulation plateau and an inversion floor), "
        "not a junction: analyse it with mos (cvsweep mos, cvplot.mos)");
  FitOptions fit;
  fit.relative_permittivity = settings.relative_permittivity;
  fit.area = AreaFor(curve, settings);
  fit.constants = settings.constants;
  fit.from = settings.from;
  fit.to = settings.to;
  fit.rule = settings.window;
  fit.temperature = TemperatureFor(curve, settings);
  FitReport report;
  static_cast<CurveProvenance&>(report) = curve;
  if (curve.kk_failed) {
    // An empty list differs from no list: it means failures were recorded for the curve but none
    // were left out, as when kk_kept is set.
    report.kk_left_out.emplace();
    if (!curve.kk_kept)
      for (const MeasuredCurve::KkFailure& failure : *curve.kk_failed)
        report.kk_left_out->push_back(failure.potential);
  }
  report.result = FitMottSchottky(curve.voltage, curve.capacitance, fit);
  report.temperature = fit.temperature;
  report.relative_permittivity = fit.relative_permittivity;
  report.area = fit.area;
  report.constants = settings.constants.name;
  if (settings.power_law)
    report.power = FitPowerLaw(curve.voltage, curve.capacitance, settings.from, settings.to);
  return report;
}

CurveAnalysis AnalyzeCurve(const MeasuredCurve& curve, const AnalysisSettings& settings) {
  CurveAnalysis a;
  try {
    a.fit = FitCurve(curve, settings);
  } catch (const Exception& e) {
    a.error = e.Message();
    return a;
  }
  const FitResult& r = a.fit->result;
  for (size_t i = 0; i < curve.voltage.size(); ++i) {
    const double v = curve.voltage[i], c = curve.capacitance[i];
    // Written as !(c > 0) so that a NaN capacitance is skipped along with zero and negative ones.
    if (v < r.from || v > r.to || !(c > 0)) continue;
    a.residual_v.push_back(v);
    a.residual.push_back(1 / (c * c) - (r.intercept + r.slope * v));
  }
  try {
    a.profile = DopingProfile(curve.voltage, curve.capacitance, settings.relative_permittivity,
                              a.fit->area, settings.constants);
  } catch (const Exception&) {
    // The fit stands without a profile.
  }
  return a;
}

}  // namespace cv
