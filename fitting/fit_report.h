// One curve's fit with what went into it: what every front-end reports.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fitting/constants.h"
#include "fitting/mott_schottky.h"
#include "fitting/power_law.h"

namespace cv {

// One curve's fit with what went into it.
struct FitReport {
  std::string file;
  size_t curve = 1;
  std::string layout, block, direction, c_from, scale;
  std::string circuit, ceff;  // with c_from "circuit": the circuit and the C_eff rule
  std::optional<double> frequency;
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
