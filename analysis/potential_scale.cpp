/*
 * Turns a reference electrode, given by name or as a number of volts, into the shift and name of a
 * potential scale. MakePotentialScale gets the electrode's potential against SHE from
 * ReferencePotential and, when a pH is given, adds the Nernst term to reach RHE.
 */
#include "analysis/potential_scale.h"

#include <charconv>
#include <cmath>

#include "analysis/column_names.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

struct Electrode {
  const char* name;
  double volts;  // against SHE at 25 °C
};

// Compared with folded text, so names here are in lower case, with blanks in place of '_' and '-'.
constexpr Electrode kElectrodes[] = {
    {"she", 0},
    {"nhe", 0},
    {"ag/agcl", 0.197},
    {"ag/agcl sat", 0.197},
    {"ag/agcl 3m", 0.210},
    {"ag/agcl 3.5m", 0.205},
    {"sce", 0.241},
    {"hg/hgo", 0.140},
    {"hg/hg2so4", 0.640},
    {"mse", 0.640},
};

}  // namespace

const char* KnownReferences() {
  return "SHE/NHE 0 V, Ag/AgCl (sat. KCl) +0.197 V, Ag/AgCl 3M (3 M KCl) +0.210 V, "
         "SCE +0.241 V, Hg/HgO (1 M NaOH) +0.140 V, Hg/Hg2SO4 (MSE, sat. K2SO4) +0.640 V";
}

std::optional<double> ReferencePotential(std::string_view text) {
  double volts;
  // A number must fill the whole text; "0.2V" goes on to the names.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), volts);
  if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(volts)) return volts;
  std::string name = FoldText(text);
  for (char& c : name)
    if (c == '_' || c == '-') c = ' ';
  // "Ag/AgCl (sat. KCl)" and "Ag/AgCl, 3 M KCl" fold to the short names.
  if (name.find("ag/agcl") == 0) {
    // Tested before the plain 3, which "3.5" also contains.
    if (name.find("3.5") != std::string::npos) return 0.205;
    if (name.find('3') != std::string::npos) return 0.210;
    return 0.197;
  }
  for (const Electrode& e : kElectrodes)
    if (name == e.name) return e.volts;
  return std::nullopt;
}

PotentialScale MakePotentialScale(const std::optional<std::string>& reference,
                                  std::optional<double> ph, std::optional<double> temperature,
                                  const Constants& constants) {
  PotentialScale scale;
  if (!reference) {
    if (ph) throw EFitError("--ph needs --reference (the electrode the potentials are against)");
    return scale;
  }
  const auto volts = ReferencePotential(*reference);
  if (!volts)
    throw EFitError("unknown reference electrode '" + *reference +
                    "'; known: " + KnownReferences() + ", or a number of volts against SHE");
  scale.shift = *volts;
  scale.name = "SHE";
  if (ph) {
    const double t = temperature.value_or(298.15);
    // ln(10) kT/q is about 0.0592 V per pH unit at 298.15 K: Ag/AgCl at pH 7 gives 0.197 + 0.414 =
    // 0.611 V. The temperature enters this term alone; the electrode values stay those for 25 °C.
    scale.shift += std::log(10.0) * kBoltzmann * t / constants.elementary_charge * *ph;
    scale.name = "RHE";
  }
  return scale;
}

}  // namespace cv
