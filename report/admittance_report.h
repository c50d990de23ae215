// Admittance results as cvsweep prints them: JSON lines of kind
// "inflection", "arrhenius" and "dos", CSV of the inflections, and text.
#pragma once

#include <string>

#include "fitting/admittance.h"

namespace cv {

std::string InflectionJsonLine(const AdmittanceCurve& curve, const Inflection& inflection);
// kind, bias, trap, Ea, Ea_stderr, Ea_uncertainty, Ea_spread, T_from, T_to,
// xi (or nu0), sigma, mstar, t2, points_used, temperatures, f0, files and
// left_out (file, curve, T and why of each curve of the bias not used).
std::string ArrheniusJsonLine(const AdmittanceResult& result, const Arrhenius& line);
std::string DosJsonLine(const AdmittanceResult& result, const DensityOfStates& dos);

// The inflections as CSV, SI units in the header.
std::string InflectionCsvHeader();
std::string InflectionCsvRow(const AdmittanceCurve& curve, const Inflection& inflection);

// The whole result as lines for people: a line per curve, then per trap Ea
// ± its uncertainty over T_from-T_to and the curves left out.
std::string AdmittanceText(const AdmittanceResult& result);

}  // namespace cv
