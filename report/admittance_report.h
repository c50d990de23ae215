// Admittance results as cvsweep prints them: JSON lines of kind
// "inflection", "arrhenius" and "dos", CSV of the inflections, and text.
#pragma once

#include <string>

#include "fitting/admittance.h"

namespace cv {

std::string InflectionJsonLine(const AdmittanceCurve& curve, const Inflection& inflection);
std::string ArrheniusJsonLine(const AdmittanceResult& result, const Arrhenius& line);
std::string DosJsonLine(const AdmittanceResult& result, const DensityOfStates& dos);

// The inflections as CSV, SI units in the header.
std::string InflectionCsvHeader();
std::string InflectionCsvRow(const AdmittanceCurve& curve, const Inflection& inflection);

// The whole result as lines for people: a line per curve, then Ea ± σ.
std::string AdmittanceText(const AdmittanceResult& result);

}  // namespace cv
