// The distribution of relaxation times as cvsweep and the Python module give
// it: a JSON line per spectrum, readable lines, or γ row by row.
#pragma once

#include <optional>
#include <string>

#include "fitting/drt.h"
#include "measured/spectrum.h"

namespace cv {

// file, spectrum, E, R_inf, L (where fitted), R_pol, lambda, lambda_rule,
// kk_valid (null where not judged), tau_is ("1/(2*pi*f)") and peaks, a list
// of {tau, f, R, area_fraction, tau_from, tau_to, spurious}, on one line.
// Pure; safe from several threads.
std::string DrtJsonLine(const Spectrum& s, const Drt& d, std::optional<bool> kk_valid);
// The spectrum's line of SpectrumText's kind, then R∞, R_pol, λ and a line per peak.
std::string DrtText(const Spectrum& s, const Drt& d, std::optional<bool> kk_valid);
// "file,spectrum,layout,tau,gamma" rows, one per τ of the grid; the header is
// DrtGammaHeader().
std::string DrtGammaRows(const Spectrum& s, const Drt& d);
std::string DrtGammaHeader();
// One JSON line: file, spectrum, layout, E, tau and gamma as arrays.
std::string DrtGammaJsonLine(const Spectrum& s, const Drt& d);

}  // namespace cv
