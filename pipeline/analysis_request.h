// The request the settings of analysis_options.h make up, the checks of the
// settings together, and the one way from paths to curves.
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
#include "pipeline/analysis_options.h"

namespace cv {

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
  bool combine = false;          // the files are one data set of spectra
  bool keep_invalid = false;     // spectra failing the Kramers-Kronig test stay
  bool window_named = false;     // the window rule was set
  bool window_tuned = false;     // its bound or points were
  bool json = false;             // cvsweep: JSON lines
  bool kk = false;               // spectra: each spectrum's Kramers-Kronig test
  bool gamma = false;            // drt: γ per τ
  std::optional<double> lambda;  // the DRT's λ; else by modified GCV
  // Admittance spectroscopy's own; its εr and area are the settings'.
  struct {
    bool t2 = true, dos = false;
    double mstar = 1;
    std::optional<double> vbi;
  } admittance;
  // The MOS capacitor's own: unset ones take the analysis's defaults.
  struct {
    std::optional<char> type;  // 'n', 'p'
    std::optional<double> eps_ox, ni, phi_ms;
    std::string dit;                 // "", "high-low", "terman", "conductance"
    std::optional<std::string> low;  // the low-frequency curve's file
  } mos;
};

// Checks what the settings say together (a pH needs a reference, the
// window's ends in order) and sets the potential scale. Throws SettingError.
// Safe to call concurrently on different requests.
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
