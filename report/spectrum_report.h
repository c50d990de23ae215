// Impedance spectra as cvsweep lists them: a readable line, or a JSON object
// per spectrum.
#pragma once

#include <string>

#include "fitting/circuit_fit.h"
#include "measured/spectrum.h"

namespace cv {

// "  1: E = -0.342 V (VDC against EOC); 57 points, 0.02 Hz to 200 kHz".
std::string SpectrumText(const Spectrum& s);
// file, spectrum, layout, E, E_from, points, f_min, f_max, and channel, T and
// notes where known, on one line; with a circuit fit also circuit, Rs, Rp, C
// (rc) or Q and n (rq), L where fitted, each with _stderr, Ceff, Ceff_stderr,
// ceff (the rule) and chi2.
std::string SpectrumJsonLine(const Spectrum& s, const CircuitFit* fit = nullptr);
// The circuit's values as words, for the readable list; a value the data
// cannot tell as "not determined (why)".
std::string CircuitText(const CircuitFit& fit);

}  // namespace cv
