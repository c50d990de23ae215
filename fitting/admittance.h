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
#include "measured/provenance.h"
#include "measured/spectrum.h"
#include "measured/table_block.h"

namespace cv {

// One C-f curve: a spectrum at one temperature (and bias).
// Its provenance is its spectrum's (the index is the spectrum's in its file).
struct AdmittanceCurve : Provenance {
  std::optional<double> temperature;           // K
  std::string temperature_from;                // "header", "file name", ...
  std::optional<double> bias;                  // V
  std::optional<double> area;                  // m², as the file states it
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
// name ("_123K"). Safe to call concurrently.
std::vector<AdmittanceCurve> AdmittanceCurves(const std::vector<Spectrum>& spectra,
                                              const AdmittanceReading& how = {});

struct AdmittanceSettings {
  bool t2 = true;                         // ln(ω0/T²); false: ln ω0
  double mstar = 1;                       // m*/m0 for the cross-section
  bool dos = false;                       // the density of states too; needs vbi, epsr and an area
  std::optional<double> vbi, epsr, area;  // V, -, m² (else each file's)
};

// One Arrhenius line: one trap's step followed over the longest run of
// consecutive temperatures at one bias over which it stays the same feature
// (C_hf and ΔC within a third of their last values, f0 rising with T).
struct Arrhenius {
  std::optional<double> bias;
  size_t trap = 1;               // its number at this bias, from the slowest step at T_from
  double ea = 0, ea_stderr = 0;  // eV
  // The larger of ea_stderr and the spread of Ea over the run's sub-runs of
  // at least 3 temperatures and half the run, beyond 2.5 standard errors of
  // each difference (as the fit window's spread).
  double ea_uncertainty = 0, ea_spread = 0;  // eV
  double t_from = 0, t_to = 0;               // K, the run's ends
  // ξ (s⁻¹ K⁻²) with t2, else ν0 (s⁻¹), from the intercept ln 2ξ.
  double prefactor = 0, prefactor_stderr = 0;
  std::optional<double> sigma, sigma_stderr;  // m², with t2
  double mstar = 1;
  bool t2 = true;
  double slope = 0, intercept = 0;  // of y = ln(ω0/T²) (or ln ω0) against 1/T
  std::vector<size_t> used;         // indices of the curves
  std::vector<double> temperatures;
  std::vector<double> f0;  // the step's f0 at each used curve, Hz
  // The curves of this bias outside the line, each with why (no step in the
  // window, the step changes character, a run whose Ea <= 0).
  std::vector<std::pair<size_t, std::string>> left_out;
};

struct DensityOfStates {
  size_t curve = 0;                   // index into the curves
  double temperature = 0, width = 0;  // K, m
  Values energy, nt;                  // eV, m⁻³ eV⁻¹, at each frequency
};

struct AdmittanceResult {
  std::vector<AdmittanceCurve> curves;         // in order of bias, then temperature
  std::vector<Inflection> inflections;         // one per curve: its largest step
  std::vector<std::vector<Inflection>> steps;  // every step in the window, per curve
  std::vector<Arrhenius> arrhenius;            // per bias, one per trap
  std::vector<DensityOfStates> dos;            // with settings.dos, one per curve
};

// γ of σ = ξ/γ, s⁻¹ m⁻² K⁻², for m* = `mstar` m0. Safe to call concurrently.
double CrossSectionFactor(double mstar);

// Refuses settings that cannot be used (SettingError, in the words cvsweep
// and Python share; `options`: the names as cvsweep's --options): dos
// without vbi and epsr, vbi, epsr or area without dos, values out of range.
// Safe to call concurrently.
void CheckAdmittanceSettings(const AdmittanceSettings& settings, const AdmittanceReading& how,
                             bool options);

// Inflections, Arrhenius lines (one per trap and bias: a step followed
// across temperatures; a second step present at 3 or more of the same
// temperatures is a second trap) and (with dos) densities of states of
// `curves`. A run whose Ea comes out <= 0 or within 2.5 standard errors of
// 0 (a series resistance's roll-off) is no line. Throws EInOutError naming the file of a curve
// without a temperature; EFitError, naming each curve left out and why, where a bias has fewer than
// 2 usable temperatures or no run with Ea > 0; SettingError as CheckAdmittanceSettings, vbi, epsr
// and area counting only with dos. Pure: safe from several threads at once.
AdmittanceResult AnalyzeAdmittance(std::vector<AdmittanceCurve> curves,
                                   const AdmittanceSettings& settings);

}  // namespace cv
