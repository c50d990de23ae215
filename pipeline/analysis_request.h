// Every setting of an analysis, described once, and the request they make
// up. The command line's flags and usage, Python's keyword arguments and the
// workbench's boxes come from this table or are checked against it; each
// front-end turns its own input into a number or a text, and the rules here
// decide, with messages that name the setting, not a front-end's spelling.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fitting/circuit_fit.h"
#include "fitting/curve_fit.h"
#include "fitting/setting_error.h"

namespace cv {

enum class OptionType { Number, Text };

// Where a setting acts: on reading the files, on the fit, on the profile, or
// on the MOS capacitor's analysis alone.
enum class OptionStage { Read, Fit, Profile, Mos };

struct Option {
  std::string_view name;  // the keyword: "c_unit" (Python); the flag is "--c-unit"
  OptionType type;
  OptionStage stage;
  std::string_view value;  // what the value is, for usage texts: "F", "up|down|any"
  std::string_view unit;   // "Hz", "m²", "" where none
  std::string_view help;   // one line
};

// The settings, in the order usage texts list them.
std::span<const Option> AnalysisOptions();

// The setting called `name` (keyword or flag spelling, "c_unit" or "c-unit"), or null.
const Option* FindOption(std::string_view name);

// The command-line spelling of a setting: "--c-unit".
std::string FlagOf(const Option& option);

// What every front-end asks of the analysis.
struct AnalysisRequest {
  ReadOptions read;
  std::optional<double> frequency;       // Hz: the curves nearest it
  std::optional<std::string> direction;  // "up", "down", "any"
  std::optional<std::string> reference;  // the reference electrode
  std::optional<double> ph;
  AnalysisSettings settings;            // εr, area, window, temperature, law, constants
  int smooth = 0;                       // points of the profile's local line; 0: three
  std::optional<CircuitModel> circuit;  // C_eff of this circuit per spectrum
  EffectiveCapacitance ceff = EffectiveCapacitance::Brug;
  bool ceff_named = false;
  bool combine = false;       // the files are one data set of spectra
  bool keep_invalid = false;  // spectra failing the Kramers-Kronig test stay
  bool window_named = false;  // the window rule was set
  bool window_tuned = false;  // its bound or points were
  // The MOS capacitor's own: unset ones take the analysis's defaults.
  struct {
    std::optional<char> type;  // 'n', 'p'
    std::optional<double> eps_ox, ni, phi_ms;
    std::string dit;                 // "", "high-low", "terman", "conductance"
    std::optional<std::string> low;  // the low-frequency curve's file
  } mos;
};

// Sets a Number setting. Throws SettingError.
void SetNumber(AnalysisRequest& request, const Option& option, double value);
// Sets a Text setting ("up", "pF", "2,3", "file" for the temperature). Throws SettingError.
void SetText(AnalysisRequest& request, const Option& option, std::string_view value);

// Checks what the settings say together (a pH needs a reference, the
// window's ends in order) and sets the potential scale. Throws SettingError.
void FinishRequest(AnalysisRequest& request);

// The curves of the file at `path` ("-": standard input) that the request
// selects, on its potential scale, renumbered in order. A folder stands for
// its files (ExpandFolders), one after another: those that hold no curve
// are passed over, each named in `passed_over` when given and in a note of
// the first curve. Throws EInOutError for a file that cannot be read or
// holds no such curve, or a folder none of whose files holds one.
std::vector<MeasuredCurve> ReadCurves(const std::string& path, const AnalysisRequest& request,
                                      std::vector<std::string>* passed_over = nullptr);

// The files of `paths` (a folder: the files in it) as one data set of
// impedance spectra, one per potential: curves per frequency across them, or
// of C_eff with a circuit. A folder's files without spectra (a licence) are
// passed over, each named in `passed_over` when given and in a note of every
// curve. Throws EInOutError (a file named that cannot be read, or whose
// potential is not stated) or EFitError.
std::vector<MeasuredCurve> ReadCombined(const std::vector<std::string>& paths,
                                        const AnalysisRequest& request,
                                        std::vector<std::string>* passed_over = nullptr);

}  // namespace cv
