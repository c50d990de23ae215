// Electrode potentials on a common scale: a reference electrode's potential
// moves them to the SHE scale, and the pH further to the RHE scale,
// E_RHE = E_SHE + (ln 10 · kT/q) · pH.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fitting/constants.h"

namespace cv {

// The potential of a reference electrode against SHE, V, by name
// ("Ag/AgCl", "Ag/AgCl 3M", "SCE", "Hg/HgO", "SHE", "NHE", "RHE" is refused:
// it moves with pH) or as a number of volts; nullopt for an unknown name.
// Safe to call concurrently.
std::optional<double> ReferencePotential(std::string_view name_or_volts);

// The electrodes ReferencePotential knows, for help texts: "Ag/AgCl (sat. KCl) +0.197 V, …".
// Safe to call concurrently.
const char* KnownReferences();

struct PotentialScale {
  double shift = 0;  // added to every potential, V
  std::string name;  // "" as measured, "SHE" or "RHE"
};

// The shift to apply for `reference` and `ph` at `temperature` K (298.15 when
// absent) with the charge of `constants`. Throws EFitError for an unknown
// reference, or a pH without a reference. Safe to call concurrently.
PotentialScale MakePotentialScale(const std::optional<std::string>& reference,
                                  std::optional<double> ph, std::optional<double> temperature,
                                  const Constants& constants);

}  // namespace cv
