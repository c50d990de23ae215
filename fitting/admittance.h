// Admittance spectroscopy: C against frequency at many temperatures, to a
// trap's activation energy and capture cross-section, and a density of
// states (Walter et al., J. Appl. Phys. 80, 4411 (1996)).
//
// A trap of emission rate e = ξ T² exp(-Ea/kT) follows the test signal up to
// ω0 = 2e, so ln(ω0/T²) = ln 2ξ - Ea/kT. ξ = σ γ with
// γ = 2√3 (2π)^{3/2} k² m*/h³ (thermal velocity times the band's effective
// density of states over T²). Without the T² (`t2` false), ln ω0 = ln 2ν0 -
// Ea/kT and Ea comes out larger by about 2kT at the middle of the range.
// The density of states per unit volume and energy at E_ω = kT ln(2ξT²/ω):
// Nt = -(Vbi/(q W)) (d(C/A)/dω) (ω/kT), W = ε0 εr A/C_hf, with C/A the
// capacitance per area (C itself would give m⁻¹ eV⁻¹, not m⁻³ eV⁻¹).
// Constants: CODATA 2018.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fitting/inflection.h"
#include "measured/spectrum.h"
#include "measured/table_block.h"

namespace cv {

// One C-f curve: a spectrum at one temperature (and bias).
struct AdmittanceCurve {
  std::string file;
  size_t index = 1;  // the spectrum's, in its file
  std::string layout;
  std::optional<double> temperature;  // K
  std::string temperature_from;       // "header", "file name", ...
  std::optional<double> bias;         // V
  std::optional<double> area;         // m², as the file states it
  Values frequency, capacitance, conductance;  // Hz ascending, F, S
  std::vector<std::string> notes;
};

struct AdmittanceReading {
  // Parallel: C and G of Y = G + jωC (the default); series: Cs, no G.
  CapacitanceModel model = CapacitanceModel::Parallel;
  double series_resistance = 0;  // Ω, off Z' first
};

// The C-f curves of `spectra`: frequencies put in ascending order (a note
// where the file had them otherwise, duplicates averaged), points with C <= 0
// left out with a note. A temperature no file states comes from the file's
// name ("_123K").
std::vector<AdmittanceCurve> AdmittanceCurves(const std::vector<Spectrum>& spectra,
                                              const AdmittanceReading& how = {});

// The C-f curves of the files of `paths` (a folder: its files). A named file
// that cannot be read throws EInOutError; a file of a folder that holds no
// spectrum (a licence, a note) is passed over, its message added to `skipped`.
std::vector<AdmittanceCurve> ReadAdmittanceCurves(const std::vector<std::string>& paths,
                                                  const AdmittanceReading& how,
                                                  std::vector<std::string>* skipped = nullptr);

struct AdmittanceSettings {
  bool t2 = true;     // ln(ω0/T²); false: ln ω0
  double mstar = 1;   // m*/m0 for the cross-section
  bool dos = false;   // the density of states too; needs vbi, epsr and an area
  std::optional<double> vbi, epsr, area;  // V, -, m² (else each file's)
};

// One Arrhenius line over the used inflections at one bias.
struct Arrhenius {
  std::optional<double> bias;
  double ea = 0, ea_stderr = 0;  // eV
  // ξ (s⁻¹ K⁻²) with t2, else ν0 (s⁻¹), from the intercept ln 2ξ.
  double prefactor = 0;
  std::optional<double> sigma;  // m², with t2
  double mstar = 1;
  bool t2 = true;
  double slope = 0, intercept = 0;  // of y = ln(ω0/T²) (or ln ω0) against 1/T
  std::vector<size_t> used;         // indices of the curves
  std::vector<double> temperatures;
};

struct DensityOfStates {
  size_t curve = 0;  // index into the curves
  double temperature = 0, width = 0;  // K, m
  Values energy, nt;  // eV, m⁻³ eV⁻¹, at each frequency
};

struct AdmittanceResult {
  std::vector<AdmittanceCurve> curves;  // in order of bias, then temperature
  std::vector<Inflection> inflections;  // one per curve
  std::vector<Arrhenius> arrhenius;     // one per bias
  std::vector<DensityOfStates> dos;     // with settings.dos, one per curve
};

// γ of σ = ξ/γ, s⁻¹ m⁻² K⁻², for m* = `mstar` m0.
double CrossSectionFactor(double mstar);

// Inflections, Arrhenius lines and (with dos) densities of states of
// `curves`. Throws EInOutError naming the file of a curve without a
// temperature; EFitError, naming each curve left out and why, where a bias
// has fewer than 2 usable temperatures; SettingError for settings that
// cannot be used (dos without vbi, epsr or an area).
AdmittanceResult AnalyzeAdmittance(std::vector<AdmittanceCurve> curves,
                                   const AdmittanceSettings& settings);

}  // namespace cv
