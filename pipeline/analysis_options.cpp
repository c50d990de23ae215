#include "pipeline/analysis_options.h"

#include <cmath>

#include "fitting/potential_scale.h"
#include "fitting/setting_checks.h"
#include "measured/column_names.h"
#include "measured/text_lines.h"
#include "pipeline/analysis_request.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

using enum OptionType;
using enum OptionStage;
using Request = AnalysisRequest;

[[noreturn]] void Refuse(const std::string& why) {
  throw SettingError(why);
}

void Check(const Problem& problem) {
  if (problem) Refuse(*problem);
}

// `value` if it is one of `option`'s choices ("a|b|c"), else the refusal.
void CheckChoice(std::string_view what, const Option& option, std::string_view value) {
  const std::string_view choices = option.value;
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

// A finite number > 0, else "`what` must be a number > 0, not -1".
double Positive(const std::string& what, double value) {
  if (!(value > 0) || !std::isfinite(value))
    Refuse(what + " must be a number > 0, not " + ShortestText(value));
  return value;
}

// An odd whole number of points, 3 or more, else `why`.
int OddPoints(double value, const char* why) {
  if (value != std::floor(value) || value < 3 || value > 1e6 || std::fmod(value, 2) == 0)
    Refuse(why);
  return static_cast<int>(value);
}

// The reading's.

void Columns(Request& r, const Option&, std::string_view value) {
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
}

void Unit(Request& r, const Option& option, std::string_view value) {
  const Role role = option.name == "c_unit" ? Role::Capacitance : Role::Voltage;
  bool per_area = false;
  const auto scale = UnitScale(value, role, &per_area);
  if (!scale || per_area)
    Refuse(std::string(role == Role::Capacitance ? "the capacitance unit is pF, nF, uF or F"
                                                 : "the voltage unit is mV or V") +
           ", not " + QuoteField(value));
  (role == Role::Capacitance ? r.read.capacitance_unit : r.read.voltage_unit) = *scale;
}

void Model(Request& r, const Option& option, std::string_view value) {
  CheckChoice("the model", option, value);
  r.read.model = value == "series" ? CapacitanceModel::Series : CapacitanceModel::Parallel;
}

void SeriesResistance(Request& r, double value) {
  Check(SeriesResistanceProblem(value));
  r.read.series_resistance = value;
}

void Frequency(Request& r, double value) {
  Check(FrequencyProblem(value));
  r.frequency = value;
}

void Direction(Request& r, const Option&, std::string_view value) {
  Check(DirectionProblem(value));
  r.direction = std::string(value);
  r.read.sorted_by_voltage = value == "any";
}

void Reference(Request& r, const Option&, std::string_view value) {
  if (!ReferencePotential(value))
    Refuse("unknown reference electrode " + QuoteField(value) + "; known: " + KnownReferences() +
           ", or a number of volts against SHE");
  r.reference = std::string(value);
}

void Ph(Request& r, double value) {
  Check(PhProblem(value));
  r.ph = value;
}

void Circuit(Request& r, const Option& option, std::string_view value) {
  CheckChoice("the circuit", option, value);
  r.circuit = value == "rc" ? CircuitModel::RC : CircuitModel::RQ;
}

void Ceff(Request& r, const Option& option, std::string_view value) {
  CheckChoice("the effective capacitance", option, value);
  r.ceff = value == "brug"  ? EffectiveCapacitance::Brug
           : value == "hsu" ? EffectiveCapacitance::Hsu
                            : EffectiveCapacitance::Q;
  r.ceff_named = true;
}

void Temperature(Request& r, double value) {
  Check(TemperatureProblem(value));
  r.settings.temperature = value;
  r.settings.temperature_from_file = false;
}

// The temperature's one word: each file's own.
void TemperatureWord(Request& r, const Option&, std::string_view value) {
  if (value != "file") Refuse("the temperature setting takes a number or file");
  r.settings.temperature = std::nullopt;
  r.settings.temperature_from_file = true;
}

// The fit's.

void Permittivity(Request& r, double value) {
  Check(PermittivityProblem(value));
  r.settings.relative_permittivity = value;
}

void Area(Request& r, double value) {
  Check(AreaProblem(value));
  r.settings.area = value;
}

void From(Request& r, double value) {
  Check(WindowProblem(value, std::nullopt));
  r.settings.from = value;
}

void To(Request& r, double value) {
  Check(WindowProblem(std::nullopt, value));
  r.settings.to = value;
}

void Window(Request& r, const Option& option, std::string_view value) {
  CheckChoice("the window rule", option, value);
  r.settings.window.kind = value == "min" ? WindowRule::Kind::Minimum : WindowRule::Kind::Auto;
  r.window_named = true;
}

void WindowBound(Request& r, double value) {
  if (!std::isfinite(value)) Refuse("the window's bound is a finite number of volts");
  r.settings.window.bound = value;
  r.window_tuned = true;
}

void WindowPoints(Request& r, double value) {
  r.settings.window.points = OddPoints(value, "the window's points are an odd number, 3 or more");
  r.window_tuned = true;
}

void Law(Request& r, const Option& option, std::string_view value) {
  CheckChoice("the junction law", option, value);
  r.settings.power_law = value == "power";
}

void SetConstants(Request& r, const Option& option, std::string_view value) {
  CheckChoice("the constants", option, value);
  r.settings.constants = value == "codata" ? kCodataConstants : kModelConstants;
}

void Smooth(Request& r, double value) {
  r.smooth = OddPoints(value, "the smoothing takes an odd number of points, 3 or more");
}

// The MOS capacitor's.

void Type(Request& r, const Option& option, std::string_view value) {
  CheckChoice("the type", option, value);
  r.mos.type = value[0];
}

void OxidePermittivity(Request& r, double value) {
  if (!(value > 0) || !std::isfinite(value))
    Refuse("the oxide's permittivity must be a number > 0");
  r.mos.eps_ox = value;
}

void IntrinsicDensity(Request& r, double value) {
  if (!(value > 0) || !std::isfinite(value)) Refuse("the intrinsic density must be a number > 0");
  r.mos.ni = value;
}

void WorkFunction(Request& r, double value) {
  if (!std::isfinite(value)) Refuse("the work-function difference is a finite number of volts");
  r.mos.phi_ms = value;
}

void Low(Request& r, const Option&, std::string_view value) {
  if (value.empty()) Refuse("the low-frequency curve's file name is empty");
  r.mos.low = std::string(value);
}

void Dit(Request& r, const Option& option, std::string_view value) {
  CheckChoice("the interface traps' method", option, value);
  r.mos.dit = std::string(value);
}

constexpr Option kOptions[] = {
    {"columns", Text, Read, "I,J", "", "the voltage and capacitance columns, counted from 1",
     nullptr, Columns},
    {"c_unit", Text, Read, "U", "",
     "the unit of a capacitance column that gives none: pF, nF, uF, F", nullptr, Unit},
    {"v_unit", Text, Read, "U", "", "the unit of a voltage column that gives none: mV, V", nullptr,
     Unit},
    {"model", Text, Read, "series|parallel", "", "how C comes from impedance", nullptr, Model},
    {"rs", Number, Read, "OHMS", "Ω", "a known series resistance taken off Z' first",
     SeriesResistance},
    {"frequency", Number, Read, "F", "Hz", "the curves at the measuring frequency nearest F",
     Frequency},
    {"direction", Text, Read, "up|down|any", "",
     "one sweep direction; any: each frequency's points as one curve in voltage order", nullptr,
     Direction},
    {"reference", Text, Read, "REF", "",
     "the reference electrode, or volts against SHE: potentials on the SHE scale", nullptr,
     Reference},
    {"ph", Number, Read, "P", "", "the pH: potentials on the RHE scale (needs the reference)", Ph},
    {"circuit", Text, Read, "rc|rq", "",
     "C_eff of an Rs-(Rp‖C) or Rs-(Rp‖CPE) fitted to each impedance spectrum", nullptr, Circuit},
    {"ceff", Text, Read, "brug|hsu|q", "",
     "the CPE's effective capacitance: Brug (default), Hsu-Mansfeld, or Q itself", nullptr, Ceff},
    {"temperature", Number, Read, "T|file", "K",
     "the temperature for kT/q (and the pH's slope); file: each file's own", Temperature,
     TemperatureWord},
    {"combine", Flag, Read, "", "",
     "the files and folders of spectra as one data set, one spectrum per potential", nullptr,
     nullptr, [](Request& r, bool on) { r.combine = on; }},
    {"keep_invalid", Flag, Read, "", "",
     "spectra failing the Kramers-Kronig test stay in the curves", nullptr, nullptr,
     [](Request& r, bool on) { r.keep_invalid = on; }},
    {"epsr", Number, Fit, "E", "", "the relative permittivity", Permittivity},
    {"area", Number, Fit, "A", "m²", "the junction area; else the file's", Area},
    {"from", Number, Fit, "V1", "V", "the fit window's start; else the automatic window", From},
    {"to", Number, Fit, "V2", "V", "the fit window's end; else the automatic window", To},
    {"window", Text, Fit, "auto|min", "",
     "the rule for a window not given: auto, the widest straight run; min, the points "
     "around the least N_CV",
     nullptr, Window},
    {"window_bound", Number, Fit, "V", "V", "min: the least V searched (default -0.5)",
     WindowBound},
    {"window_points", Number, Fit, "K", "", "min: the points in the window (odd, default 5)",
     WindowPoints},
    {"law", Text, Fit, "abrupt|power", "", "power: also fit C = C0/(1 - V/Vj)^m", nullptr, Law},
    {"constants", Text, Fit, "model|codata", "",
     "ε0 and q: the model's (8.8454e-12, 1.6e-19) or CODATA 2018", nullptr, SetConstants},
    {"smooth", Number, Profile, "K", "", "the profile's local line over K points (odd, 3 or more)",
     Smooth},
    {"type", Text, Mos, "n|p", "", "the substrate's type; else from the curve's shape", nullptr,
     Type},
    {"eps_ox", Number, Mos, "E", "", "the oxide's relative permittivity (default 3.9)",
     OxidePermittivity},
    {"ni", Number, Mos, "NI", "m⁻³", "the intrinsic density (default 1e16, silicon at 300 K)",
     IntrinsicDensity},
    {"phi_ms", Number, Mos, "V", "V", "the work-function difference: the oxide charge",
     WorkFunction},
    {"low", Text, Mos, "FILE", "", "the low-frequency (quasi-static) curve of the same device",
     nullptr, Low},
    {"dit", Text, Mos, "high-low|terman|conductance", "",
     "the interface traps' method (default high-low with a low-frequency curve)", nullptr, Dit},
    {"kk", Flag, Spectra, "", "", "each spectrum's Kramers-Kronig test", nullptr, nullptr,
     [](Request& r, bool on) { r.kk = on; }},
    {"no_t2", Flag, Admittance, "", "", "Arrhenius of ln ω0, not ln(ω0/T²), against 1/T", nullptr,
     nullptr, [](Request& r, bool on) { r.admittance.t2 = !on; }},
    {"mstar", Number, Admittance, "M", "", "m*/m0 for the capture cross-section (default 1)",
     [](Request& r, double v) { r.admittance.mstar = Positive("the effective mass m*/m0", v); }},
    {"dos", Flag, Admittance, "", "", "the density of states Nt(E) (needs vbi, epsr and an area)",
     nullptr, nullptr, [](Request& r, bool on) { r.admittance.dos = on; }},
    {"vbi", Number, Admittance, "V", "V", "the built-in potential, for the density of states",
     [](Request& r, double v) { r.admittance.vbi = Positive("the built-in potential (V)", v); }},
    {"lambda", Number, Drt, "X", "", "the regularisation λ; else by modified GCV",
     [](Request& r, double v) { r.lambda = Positive("the regularisation λ", v); }, nullptr, nullptr,
     "lam"},
    {"gamma", Flag, Drt, "", "", "γ per τ, a row each", nullptr, nullptr,
     [](Request& r, bool on) { r.gamma = on; }},
    {"json", Flag, Output, "", "", "JSON lines", nullptr, nullptr,
     [](Request& r, bool on) { r.json = on; }},
};

constexpr std::string_view kFit[] = {"epsr",         "area",          "from", "to",        "window",
                                     "window_bound", "window_points", "law",  "constants", "json"};
constexpr std::string_view kProfile[] = {"epsr", "area", "smooth", "constants", "json"};
// The MOS capacitor's: εs is optional there (11.7).
constexpr std::string_view kMos[] = {"area",   "type", "epsr", "eps_ox",    "ni",
                                     "phi_ms", "low",  "dit",  "constants", "json"};
constexpr std::string_view kJson[] = {"json"};
constexpr std::string_view kSpectra[] = {"circuit", "ceff", "kk", "json"};
constexpr std::string_view kDrt[] = {"lambda", "gamma", "json"};
constexpr std::string_view kAdmittance[] = {"no_t2", "mstar", "dos", "vbi", "epsr",
                                            "area",  "model", "rs",  "json"};

constexpr Command kCommands[] = {
    {"fit", kFit, true, "epsr"},
    {"profile", kProfile, true, "epsr", "FILE"},
    {"mos", kMos, true},
    {"curves", kJson, true},
    {"spectra", kSpectra, false, {}, "FILE|FOLDER..."},
    {"kk", kJson, false, {}, "FILE|FOLDER..."},
    {"admittance", kAdmittance},
    {"drt", kDrt, false, {}, "FILE|FOLDER..."},
};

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

std::string_view KeywordOf(const Option& option) {
  return option.keyword.empty() ? option.name : option.keyword;
}

std::span<const Command> AnalysisCommands() {
  return kCommands;
}

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

bool Takes(const Command& command, const Option& option) {
  if (command.reading && option.stage == Read) return true;
  for (std::string_view name : command.settings)
    if (name == option.name) return true;
  return false;
}

void SetNumber(AnalysisRequest& request, const Option& option, double value) {
  if (!option.number)
    Refuse("the " + std::string(option.name) + " setting takes " +
           (option.type == Flag ? "no value" : "a text"));
  option.number(request, value);
}

void SetText(AnalysisRequest& request, const Option& option, std::string_view value) {
  if (!option.text)
    Refuse("the " + std::string(option.name) + " setting takes " +
           (option.type == Flag ? "no value" : "a number"));
  option.text(request, option, value);
}

void SetFlag(AnalysisRequest& request, const Option& option, bool on) {
  if (!option.flag) Refuse("the " + std::string(option.name) + " setting takes a value");
  option.flag(request, on);
}

}  // namespace cv
