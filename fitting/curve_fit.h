// One measured curve through the analysis, the same for cvsweep, the window
// and the Python module: the selection of curves, the potential scale, the
// area, the Mott-Schottky fit and the junction law.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fitting/doping_profile.h"
#include "fitting/fit_report.h"
#include "fitting/potential_scale.h"
#include "measured/measured_data.h"

namespace cv {

struct AnalysisSettings {
  double relative_permittivity = 0;
  std::optional<double> area;  // m²; else the file's
  Constants constants = kModelConstants;
  std::optional<double> from, to;  // the fit window, V on the curve's scale
  WindowRule window;               // else how it is chosen
  // The temperature for kT/q: the typed one; else, with temperature_from_file,
  // each file's own (its header's, else a number in its name), which must be
  // there; else, with temperature_if_stated, each file's own where it has one.
  std::optional<double> temperature;
  bool temperature_from_file = false;
  bool temperature_if_stated = false;
  bool power_law = false;
  PotentialScale scale;
};

// The curves of one file that `frequency` (the nearest the file has) and
// `direction` ("up", "down") keep, renumbered in order. Safe to call concurrently.
std::vector<MeasuredCurve> SelectCurves(std::vector<MeasuredCurve> curves,
                                        std::optional<double> frequency,
                                        const std::optional<std::string>& direction);

// Puts the curve's potentials on `scale`, from the scale they are on: the
// same scale again changes nothing, another converts from the measured
// potentials; "as measured" leaves a curve on the scale it is on.
// Safe to call concurrently on different arguments.
void ApplyScale(MeasuredCurve& curve, const PotentialScale& scale);

// The area for a curve: the settings', else the file's, else 1 m² for a
// capacitance per area. Throws EFitError naming the ways to give one. Safe to call concurrently.
double AreaFor(const MeasuredCurve& curve, const AnalysisSettings& settings);

// The temperature the settings give for this curve, if any: the one rule of
// precedence, typed over the file's. Throws EFitError where the file's is
// required and it states none. Safe to call concurrently.
std::optional<double> TemperatureFor(const MeasuredCurve& curve, const AnalysisSettings& settings);

// Fits the curve (already on its scale). Throws EFitError. Safe to call concurrently.
FitReport FitCurve(const MeasuredCurve& curve, const AnalysisSettings& settings);

// Everything the plots of one curve show, computed without throwing.
struct CurveAnalysis {
  std::optional<FitReport> fit;
  std::string error;                         // why there is no fit
  std::vector<ProfileRow> profile;           // empty where none can be formed
  std::vector<double> residual_v, residual;  // 1/C² - fitted line, F^-2, in the window
};

// Fits the curve and forms its doping profile and residuals. Safe to call concurrently.
CurveAnalysis AnalyzeCurve(const MeasuredCurve& curve, const AnalysisSettings& settings);

}  // namespace cv
