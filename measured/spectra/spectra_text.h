// The text layouts of impedance spectra: each reads the decoded lines of a
// whole file into spectra, or says it is not its layout.
#pragma once

#include <string>
#include <vector>

#include "measured/spectrum.h"
#include "measured/text_lines.h"

namespace cv::spectra {

// Gamry Framework .DTA: every ZCURVE table, the potential from VDC (its flag
// T: against the open-circuit potential EOC).
bool ReadGamry(TextLines& lines, std::vector<Spectrum>& out);
// CH Instruments "A.C. Impedance": the potential from "Init E (V) = ...".
bool ReadChi(TextLines& lines, std::vector<Spectrum>& out);
// Scribner ZPlot2 ASCII (.z) and the ZPlotW/Z60W text form: the potential
// from the Bias column.
bool ReadZPlot(TextLines& lines, std::vector<Spectrum>& out);

// A table of admittance (G and B, or Y' and Y'') against frequency, which
// the C-V table reader does not take.
bool ReadAdmittance(TextLines& lines, std::vector<Spectrum>& out);

// A number as these files write it ("1.0E+05", "-0.05"), or nothing.
std::optional<double> Number(std::string_view field);

}  // namespace cv::spectra
