// The physical constants an analysis uses.
#pragma once

namespace cv {

struct Constants {
  const char* name;
  double vacuum_permittivity;  // F/m
  double elementary_charge;    // C
};

// The model's own: fitted values put into the window reproduce the fitted line.
inline constexpr Constants kModelConstants{"model", 8.8454e-12, 1.6e-19};
// CODATA 2018.
inline constexpr Constants kCodataConstants{"CODATA 2018", 8.8541878128e-12, 1.602176634e-19};

inline constexpr double kBoltzmann = 1.380649e-23;  // J/K

}  // namespace cv
