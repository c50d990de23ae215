// One curve's fit with what went into it: what every front-end reports.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fitting/constants.h"
#include "fitting/mott_schottky.h"
#include "fitting/power_law.h"
#include "measured/provenance.h"

namespace cv {

// One curve's fit with what went into it.
// Its provenance is the curve's.
struct FitReport : CurveProvenance {
  // From impedance spectra: the potentials (V) of those the Kramers-Kronig
  // test left out; empty where none was, or they were kept.
  std::optional<std::vector<double>> kk_left_out;
  FitResult result;
  std::optional<PowerLawResult> power;
  std::optional<double> temperature;
  double relative_permittivity = 0;
  double area = 0;
  const char* constants = kModelConstants.name;
};

}  // namespace cv
