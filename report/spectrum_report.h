// Impedance spectra as cvsweep lists them: a readable line, or a JSON object
// per spectrum.
#pragma once

#include <string>

#include "fitting/circuit_fit.h"
#include "fitting/kk_test.h"
#include "measured/spectrum.h"

namespace cv {

// "  1: E = -0.342 V (VDC against EOC); 57 points, 0.02 Hz to 200 kHz".
std::string SpectrumText(const Spectrum& s);
// file, spectrum, layout, E, E_from, points, f_min, f_max, and channel, T and
// notes where known, on one line; with a circuit fit also circuit, Rs, Rp, C
// (rc) or Q and n (rq), L where fitted, each with _stderr, Ceff, Ceff_stderr,
// ceff (the rule) and chi2; with a Kramers-Kronig test kk_valid (null where
// not judged), kk_why (null where valid), kk_M, kk_mu, kk_chi2, kk_noise,
// kk_residual_max, kk_residual_rms (fractions of |Z|; null where not judged),
// and kk_L where fitted.
std::string SpectrumJsonLine(const Spectrum& s, const CircuitFit* fit = nullptr,
                             const KkTest* kk = nullptr);
// The circuit's values as words, for the readable list; a value the data
// cannot tell as "not determined (why)".
std::string CircuitText(const CircuitFit& fit);
// The Kramers-Kronig verdict and its figures as words, for the readable list.
std::string KkText(const KkTest& kk);
// The residuals of one spectrum, a row per frequency: CSV rows
// "file,spectrum,layout,f,res_real,res_imag" (after KkCsvHeader), or JSON lines
// with those keys.
std::string KkCsvHeader();
std::string KkResidualRows(const Spectrum& s, const KkTest& kk, bool json);

}  // namespace cv
