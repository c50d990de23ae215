// The spectra window's exports as text: the points of each spectrum, and
// each spectrum's circuit and DRT results, as CSV or JSON lines, numbers in
// shortest round-trip text. Free of Qt; pure, safe from several threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fitting/circuit_fit.h"
#include "fitting/drt.h"
#include "fitting/kk_test.h"
#include "measured/spectrum.h"

namespace cv {

// What one spectrum's results hold for the export: its points left out (by
// index), the Kramers-Kronig test, the circuit (or why none) and the DRT (or
// why none).
struct SpectrumResults {
  const Spectrum* spectrum = nullptr;
  std::vector<bool> left_out;  // one a point, in the file's order
  const KkTest* kk = nullptr;
  const CircuitFit* fit = nullptr;
  std::string fit_why = {};
  const Drt* drt = nullptr;
  std::string drt_why = {};
};

// "file,spectrum,E,f,Z_real,Z_imag,used" and a row per point, or a JSON line
// per point with those keys (used: false for a point left out of the fits).
std::string SpectraPointsText(const std::vector<SpectrumResults>& spectra, bool json);

// A CSV row per spectrum: file, spectrum, E, points used and left out, the
// circuit's values each with its standard error (empty where not
// determined, and named in not_determined with why), C_eff and its rule,
// chi2, the reason for no fit, the Kramers-Kronig verdict, R_inf, R_pol,
// lambda and its rule, and the DRT's peaks as "tau:R:share[:spurious]"
// separated by spaces. JSON: the lines cvsweep spectra --fit --kk and cvsweep
// drt write, with left_out (the indices) added to the first.
std::string SpectraResultsText(const std::vector<SpectrumResults>& spectra, bool json);

}  // namespace cv
