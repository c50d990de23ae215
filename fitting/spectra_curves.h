// C-V curves from impedance spectra, one spectrum per potential: C at each
// frequency across the spectra (the frequencies matched within 1 %), or the
// effective capacitance of a circuit fitted to each spectrum.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fitting/circuit_fit.h"
#include "measured/measured_data.h"
#include "measured/spectrum.h"

namespace cv {

struct SpectraToCurves {
  // C by this model at each frequency; unset: the series model.
  std::optional<CapacitanceModel> model;
  double series_resistance = 0;  // Ω, off Z' first
  // Fit this circuit to each spectrum and take its effective capacitance.
  std::optional<CircuitModel> circuit;
  EffectiveCapacitance ceff = EffectiveCapacitance::Brug;
  // With a circuit, the curves at each frequency follow the C_eff curves, so
  // that the two Mott-Schottky pictures can be set side by side.
  bool each_frequency_too = false;
  // Spectra that fail the Kramers-Kronig test stay among the points (they
  // are listed in each curve's kk_failed either way).
  bool keep_invalid = false;
};

// The curves of `spectra` (one data set: one file's, or files combined under
// `name`). Each spectrum is put to the Kramers-Kronig test first; one that
// fails is left out of the points unless `how.keep_invalid`, and named in
// kk_failed of each curve it has (or would have had) a point in. Each
// spectrum needs its potential: one without is an EInOutError naming its
// file. With a circuit, one curve per channel of (E, C_eff) with c_from
// "circuit"; spectra the circuit cannot take, or whose C_eff the fit cannot
// tell, are left out with a note (EFitError where none is left); else one
// curve per frequency. Safe to call concurrently.
std::vector<MeasuredCurve> CurvesFromSpectra(const std::vector<Spectrum>& spectra,
                                             const std::string& name, const SpectraToCurves& how);

// `curve` with the spectra that failed the Kramers-Kronig test among its
// points (`keep`) or left out of them; a curve not made from spectra, or
// already so, as it is. Safe to call concurrently.
MeasuredCurve WithInvalidSpectra(MeasuredCurve curve, bool keep);

}  // namespace cv
