// Impedance spectra as cvsweep lists them: a readable line, or a JSON object
// per spectrum.
#pragma once

#include <string>

#include "measured/spectrum.h"

namespace cv {

// "  1: E = -0.342 V (VDC against EOC); 57 points, 0.02 Hz to 200 kHz".
std::string SpectrumText(const Spectrum& s);
// file, spectrum, layout, E, E_from, points, f_min, f_max, and channel, T and
// notes where known, on one line.
std::string SpectrumJsonLine(const Spectrum& s);

}  // namespace cv
