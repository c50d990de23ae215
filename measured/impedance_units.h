// What an impedance column's unit, or its values, say about how to read it:
// shared by the C-V reader and the spectra reader so that both decide alike.
#pragma once

#include <string>
#include <string_view>

#include "measured/table_block.h"

namespace cv {

// The factor of a phase column without a unit: π/180 where a value lies
// beyond ±π/2 (no impedance's phase does in radians), else 1 (radians).
// `note` receives the decision in words. Safe from any thread.
double UnitlessPhaseScale(const Values& phase, std::string& note);

// The area, m², that a unit of impedance is per ("Ohm cm2", "Ω·cm²": 1e-4;
// "mm2" 1e-6, "m2" 1), or 0 for plain ohms. Safe from any thread.
double ImpedanceUnitArea(std::string_view unit);

}  // namespace cv
