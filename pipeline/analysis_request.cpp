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
namespace {

using enum OptionType;
using enum OptionStage;

constexpr Option kOptions[] = {
    {"columns", Text, Read, "I,J", "", "the voltage and capacitance columns, counted from 1"},
    {"c_unit", Text, Read, "U", "",
     "the unit of a capacitance column that gives none: pF, nF, uF, F"},
    {"v_unit", Text, Read, "U", "", "the unit of a voltage column that gives none: mV, V"},
    {"model", Text, Read, "series|parallel", "", "how C comes from impedance"},
    {"rs", Number, Read, "OHMS", "Ω", "a known series resistance taken off Z' first"},
    {"frequency", Number, Read, "F", "Hz", "the curves at the measuring frequency nearest F"},
    {"direction", Text, Read, "up|down|any", "",
     "one sweep direction; any: each frequency's points as one curve in voltage order"},
    {"reference", Text, Read, "REF", "",
     "the reference electrode, or volts against SHE: potentials on the SHE scale"},
    {"ph", Number, Read, "P", "", "the pH: potentials on the RHE scale (needs the reference)"},
    {"circuit", Text, Read, "rc|rq", "",
     "C_eff of an Rs-(Rp‖C) or Rs-(Rp‖CPE) fitted to each impedance spectrum"},
    {"ceff", Text, Read, "brug|hsu|q", "",
     "the CPE's effective capacitance: Brug (default), Hsu-Mansfeld, or Q itself"},
    {"temperature", Number, Read, "T|file", "K",
     "the temperature for kT/q (and the pH's slope); file: each file's own"},
    {"epsr", Number, Fit, "E", "", "the relative permittivity"},
    {"area", Number, Fit, "A", "m²", "the junction area; else the file's"},
    {"from", Number, Fit, "V1", "V", "the fit window's start; else the automatic window"},
    {"to", Number, Fit, "V2", "V", "the fit window's end; else the automatic window"},
    {"window", Text, Fit, "auto|min", "",
     "the rule for a window not given: auto, the widest straight run; min, the points "
     "around the least N_CV"},
    {"window_bound", Number, Fit, "V", "V", "min: the least V searched (default -0.5)"},
    {"window_points", Number, Fit, "K", "", "min: the points in the window (odd, default 5)"},
    {"law", Text, Fit, "abrupt|power", "", "power: also fit C = C0/(1 - V/Vj)^m"},
    {"constants", Text, Fit, "model|codata", "",
     "ε0 and q: the model's (8.8454e-12, 1.6e-19) or CODATA 2018"},
    {"smooth", Number, Profile, "K", "", "the profile's local line over K points (odd, 3 or more)"},
    {"type", Text, Mos, "n|p", "", "the substrate's type; else from the curve's shape"},
    {"eps_ox", Number, Mos, "E", "", "the oxide's relative permittivity (default 3.9)"},
    {"ni", Number, Mos, "NI", "m⁻³", "the intrinsic density (default 1e16, silicon at 300 K)"},
    {"phi_ms", Number, Mos, "V", "V", "the work-function difference: the oxide charge"},
    {"low", Text, Mos, "FILE", "", "the low-frequency (quasi-static) curve of the same device"},
    {"dit", Text, Mos, "high-low|terman|conductance", "",
     "the interface traps' method (default high-low with a low-frequency curve)"},
};

[[noreturn]] void Refuse(const std::string& why) {
  throw SettingError(why);
}

void Check(const Problem& problem) {
  if (problem) Refuse(*problem);
}

// `value` if it is one of `choices` ("a|b|c"), else the refusal.
void CheckChoice(std::string_view what, std::string_view choices, std::string_view value) {
  size_t start = 0;
  while (start <= choices.size()) {
    size_t bar = choices.find('|', start);
    if (bar == std::string_view::npos) bar = choices.size();
    if (choices.substr(start, bar - start) == value) return;
    start = bar + 1;
  }
  std::string list(choices);
  for (char& c : list) c = c == '|' ? ',' : c;
  Refuse(std::string(what) + " is one of " + list + ", not " + QuoteField(value));
}

}  // namespace

std::span<const Option> AnalysisOptions() {
  return kOptions;
}

const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = option.name[i] == name[i] || (option.name[i] == '_' && name[i] == '-');
    if (same) return &option;
  }
  return nullptr;
}

std::string FlagOf(const Option& option) {
  std::string flag = "--" + std::string(option.name);
  for (char& c : flag) c = c == '_' ? '-' : c;
  return flag;
}

void SetNumber(AnalysisRequest& r, const Option& option, double value) {
  const std::string_view n = option.name;
  AnalysisSettings& s = r.settings;
  if (option.type != Number) Refuse("the " + std::string(n) + " setting takes a text");
  if (n == "rs") {
    Check(SeriesResistanceProblem(value));
    r.read.series_resistance = value;
  } else if (n == "frequency") {
    Check(FrequencyProblem(value));
    r.frequency = value;
  } else if (n == "ph") {
    Check(PhProblem(value));
    r.ph = value;
  } else if (n == "temperature") {
    Check(TemperatureProblem(value));
    s.temperature = value;
    s.temperature_from_file = false;
  } else if (n == "epsr") {
    Check(PermittivityProblem(value));
    s.relative_permittivity = value;
  } else if (n == "area") {
    Check(AreaProblem(value));
    s.area = value;
  } else if (n == "from" || n == "to") {
    Check(n == "from" ? WindowProblem(value, std::nullopt) : WindowProblem(std::nullopt, value));
    (n == "from" ? s.from : s.to) = value;
  } else if (n == "window_bound") {
    if (!std::isfinite(value)) Refuse("the window's bound is a finite number of volts");
    s.window.bound = value;
    r.window_tuned = true;
  } else if (n == "window_points") {
    if (value != std::floor(value) || value < 3 || value > 1e6 || std::fmod(value, 2) == 0)
      Refuse("the window's points are an odd number, 3 or more");
    s.window.points = static_cast<int>(value);
    r.window_tuned = true;
  } else if (n == "eps_ox" || n == "ni") {
    if (!(value > 0) || !std::isfinite(value))
      Refuse("the " + std::string(n == "ni" ? "intrinsic density" : "oxide's permittivity") +
             " must be a number > 0");
    (n == "ni" ? r.mos.ni : r.mos.eps_ox) = value;
  } else if (n == "phi_ms") {
    if (!std::isfinite(value)) Refuse("the work-function difference is a finite number of volts");
    r.mos.phi_ms = value;
  } else if (n == "smooth") {
    if (value != std::floor(value) || value < 3 || value > 1e6 || std::fmod(value, 2) == 0)
      Refuse("the smoothing takes an odd number of points, 3 or more");
    r.smooth = static_cast<int>(value);
  }
}

void SetText(AnalysisRequest& r, const Option& option, std::string_view value) {
  const std::string_view n = option.name;
  if (n == "temperature" && value == "file") {
    r.settings.temperature = std::nullopt;
    r.settings.temperature_from_file = true;
    return;
  }
  if (option.type != Text) Refuse("the " + std::string(n) + " setting takes a number");
  if (n == "columns") {
    const size_t comma = value.find(',');
    long first = 0, second = 0;
    auto whole = [](std::string_view t, long& out) {
      if (t.empty() || t.size() > 7) return false;
      out = 0;
      for (char c : t) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
      }
      return out >= 1;
    };
    if (comma == std::string_view::npos || !whole(value.substr(0, comma), first) ||
        !whole(value.substr(comma + 1), second))
      Refuse("the columns are two column numbers from 1, as 1,2, not " + QuoteField(value));
    r.read.columns = std::pair{static_cast<int>(first), static_cast<int>(second)};
  } else if (n == "c_unit" || n == "v_unit") {
    const Role role = n == "c_unit" ? Role::Capacitance : Role::Voltage;
    bool per_area = false;
    const auto scale = UnitScale(value, role, &per_area);
    if (!scale || per_area)
      Refuse(std::string(role == Role::Capacitance ? "the capacitance unit is pF, nF, uF or F"
                                                   : "the voltage unit is mV or V") +
             ", not " + QuoteField(value));
    (role == Role::Capacitance ? r.read.capacitance_unit : r.read.voltage_unit) = *scale;
  } else if (n == "model") {
    CheckChoice("the model", option.value, value);
    r.read.model = value == "series" ? CapacitanceModel::Series : CapacitanceModel::Parallel;
  } else if (n == "direction") {
    Check(DirectionProblem(value));
    r.direction = std::string(value);
    r.read.sorted_by_voltage = value == "any";
  } else if (n == "reference") {
    if (!ReferencePotential(value))
      Refuse("unknown reference electrode " + QuoteField(value) + "; known: " + KnownReferences() +
             ", or a number of volts against SHE");
    r.reference = std::string(value);
  } else if (n == "window") {
    CheckChoice("the window rule", option.value, value);
    r.settings.window.kind = value == "min" ? WindowRule::Kind::Minimum : WindowRule::Kind::Auto;
    r.window_named = true;
  } else if (n == "circuit") {
    CheckChoice("the circuit", option.value, value);
    r.circuit = value == "rc" ? CircuitModel::RC : CircuitModel::RQ;
  } else if (n == "ceff") {
    CheckChoice("the effective capacitance", option.value, value);
    r.ceff = value == "brug"  ? EffectiveCapacitance::Brug
             : value == "hsu" ? EffectiveCapacitance::Hsu
                              : EffectiveCapacitance::Q;
    r.ceff_named = true;
  } else if (n == "law") {
    CheckChoice("the junction law", option.value, value);
    r.settings.power_law = value == "power";
  } else if (n == "type") {
    CheckChoice("the type", option.value, value);
    r.mos.type = value[0];
  } else if (n == "dit") {
    CheckChoice("the interface traps' method", option.value, value);
    r.mos.dit = std::string(value);
  } else if (n == "low") {
    if (value.empty()) Refuse("the low-frequency curve's file name is empty");
    r.mos.low = std::string(value);
  } else if (n == "constants") {
    CheckChoice("the constants", option.value, value);
    r.settings.constants = value == "codata" ? kCodataConstants : kModelConstants;
  }
}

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
