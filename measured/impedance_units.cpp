#include "measured/impedance_units.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "measured/column_names.h"

namespace cv {

double UnitlessPhaseScale(const Values& phase, std::string& note) {
  double largest = 0;
  for (double x : phase) largest = std::max(largest, std::fabs(x));
  const bool degrees = largest > std::numbers::pi / 2 + 1e-9;
  note = std::string("Phase without a unit read in ") +
         (degrees ? "degrees: values reach beyond ±π/2" : "radians: no value beyond ±π/2");
  return degrees ? std::numbers::pi / 180 : 1;
}

double ImpedanceUnitArea(std::string_view unit) {
  const std::string u = FoldText(unit);
  const auto has = [&](const char* s) { return u.find(s) != std::string::npos; };
  if (has("mm2")) return 1e-6;
  if (has("cm2")) return 1e-4;
  if (has("m2")) return 1.0;
  return 0;
}

}  // namespace cv
