#include "pipeline/analysis_request.h"

#include <cmath>

#include "fitting/potential_scale.h"
#include "fitting/setting_checks.h"
#include "fitting/spectra_curves.h"
#include "measured/column_names.h"
#include "measured/measured_data.h"
#include "measured/spectrum.h"
#include "measured/text_lines.h"
#include "pipeline/folders.h"
#include "runtime/exceptions.h"

namespace cv {

void FinishRequest(AnalysisRequest& r) {
  if (r.ph && !r.reference)
    throw SettingError(
        "the pH needs the reference electrode (the electrode the potentials are against)", "ph");
  if (const Problem p = WindowProblem(r.settings.from, r.settings.to))
    throw SettingError(*p, "from,to");
  if ((r.window_named || r.window_tuned) && (r.settings.from || r.settings.to))
    throw SettingError("a window given by its ends takes no rule for choosing one",
                       r.window_named ? "window,from,to" : "window_bound,window_points,from,to");
  if (r.ceff_named && r.circuit != CircuitModel::RQ)
    throw SettingError("the effective capacitance belongs to the rq circuit", "ceff,circuit");
  if (r.window_tuned && r.settings.window.kind != WindowRule::Kind::Minimum)
    throw SettingError("the bound and the points belong to the min window",
                       "window_bound,window_points,window");
  try {
    r.settings.scale =
        MakePotentialScale(r.reference, r.ph, r.settings.temperature, r.settings.constants);
  } catch (const Exception& e) {
    throw SettingError(e.Message(), "reference");
  }
}

namespace {

SpectraToCurves HowOf(const AnalysisRequest& r) {
  SpectraToCurves how;
  how.model = r.read.model;
  how.series_resistance = r.read.series_resistance;
  how.circuit = r.circuit;
  how.ceff = r.ceff;
  how.keep_invalid = r.keep_invalid;
  return how;
}

// The selected curves on the request's potential scale, or the refusal.
std::vector<MeasuredCurve> Selected(std::vector<MeasuredCurve> all, const std::string& path,
                                    const AnalysisRequest& r) {
  std::vector<MeasuredCurve> curves = SelectCurves(std::move(all), r.frequency, r.direction);
  if (curves.empty())
    throw EInOutError(path + ": no curve" +
                      (r.direction && *r.direction != "any" ? " sweeps " + *r.direction : "") +
                      (r.frequency ? " at that frequency" : "") + " in the file");
  for (MeasuredCurve& c : curves) ApplyScale(c, r.settings.scale);
  return curves;
}

}  // namespace

// "passed over LICENSE: no rows of numbers": the note of a file set aside.
std::string PassedOver(const std::string& why) {
  return "passed over " + why;
}

std::vector<MeasuredCurve> ReadCombined(const std::vector<std::string>& paths,
                                        const AnalysisRequest& r,
                                        std::vector<std::string>* passed_over) {
  const std::vector<std::string> files = ExpandFolders(paths);
  if (files.empty()) throw EInOutError("no file to combine");
  std::vector<Spectrum> spectra;
  std::vector<std::string> passed;
  size_t used = 0;
  for (const std::string& path : paths) {
    const bool folder = IsFolder(path);
    for (const std::string& file : ExpandFolders({path})) {
      std::vector<Spectrum> some;
      try {
        some = ReadSpectra(file);
      } catch (const EInOutError& e) {
        // A folder's licence or notes: not data, and not the user's to name.
        if (!folder) throw;
        passed.push_back(e.Message());
        continue;
      }
      ++used;
      for (Spectrum& s : some) spectra.push_back(std::move(s));
    }
  }
  if (spectra.empty())
    throw EInOutError((paths.size() == 1 ? paths.front() : "the files") +
                      ": no file holds an impedance spectrum" +
                      (passed.empty() ? "" : " (" + passed.front() + ")"));
  const std::string name =
      paths.size() == 1 ? paths.front() : std::to_string(used) + " files combined";
  std::vector<MeasuredCurve> curves = Selected(CurvesFromSpectra(spectra, name, HowOf(r)), name, r);
  for (MeasuredCurve& c : curves)
    for (const std::string& why : passed) c.notes.push_back(PassedOver(why));
  if (passed_over) passed_over->insert(passed_over->end(), passed.begin(), passed.end());
  return curves;
}

namespace {

std::vector<MeasuredCurve> ReadOneFile(const std::string& path, const AnalysisRequest& r);

}  // namespace

std::vector<MeasuredCurve> ReadCurves(const std::string& path, const AnalysisRequest& r,
                                      std::vector<std::string>* passed_over) {
  if (path == "-" || !IsFolder(path)) return ReadOneFile(path, r);
  std::vector<MeasuredCurve> curves;
  std::vector<std::string> passed;
  for (const std::string& file : ExpandFolders({path})) {
    try {
      for (MeasuredCurve& c : ReadOneFile(file, r)) curves.push_back(std::move(c));
    } catch (const EInOutError& e) {
      passed.push_back(e.Message());
    }
  }
  if (curves.empty())
    throw EInOutError(path + ": no file in the folder holds a C-V curve" +
                      (passed.empty() ? "" : " (" + passed.front() + ")"));
  for (const std::string& why : passed) curves.front().notes.push_back(PassedOver(why));
  if (passed_over) passed_over->insert(passed_over->end(), passed.begin(), passed.end());
  return curves;
}

namespace {

std::vector<MeasuredCurve> ReadOneFile(const std::string& path, const AnalysisRequest& r) {
  if (r.circuit) return Selected(CurvesFromSpectra(ReadSpectra(path), path, HowOf(r)), path, r);
  std::vector<MeasuredCurve> curves;
  try {
    curves = ReadMeasuredFile(path, r.read);
  } catch (const EInOutError& e) {
    // A file of impedance spectra without a C-V curve in it: say what it holds.
    std::vector<Spectrum> spectra;
    try {
      if (path != "-") spectra = ReadSpectra(path);
    } catch (const Exception&) {
    }
    if (spectra.empty()) throw;
    bool at_potential = false;
    for (const Spectrum& s : spectra) at_potential |= s.potential.has_value();
    if (!at_potential)
      throw EInOutError(path + ": C against frequency (" + spectra.front().layout +
                        ") at no potential, not a C-V curve: for admittance spectroscopy over "
                        "temperatures, cvsweep admittance");
    throw EInOutError(path + ": " + std::to_string(spectra.size()) + " impedance spectr" +
                      (spectra.size() == 1 ? "um" : "a") + " (" + spectra.front().layout +
                      "), not a C-V curve: list " + (spectra.size() == 1 ? "it" : "them") +
                      " with cvsweep spectra, make C-V of files at several potentials with "
                      "--combine, or of each spectrum's circuit with --circuit");
  }
  return Selected(std::move(curves), path, r);
}

}  // namespace

}  // namespace cv
