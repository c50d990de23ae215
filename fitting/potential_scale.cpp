#include "fitting/potential_scale.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "measured/column_names.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

struct Electrode {
  const char* name;
  double volts;  // against SHE at 25 °C
};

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

// Ag/AgCl against SHE at 25 °C by its KCl filling (mol/L).
constexpr std::pair<double, double> kAgAgCl[] = {
    {0.1, 0.288}, {1.0, 0.235}, {3.0, 0.210}, {3.5, 0.205}};

// The potential of Ag/AgCl with the filling that `rest` describes ("",
// " sat", " (3 m kcl)", " 0.1 mol/l kcl"); saturated KCl when it names none.
std::optional<double> AgAgClPotential(std::string_view rest) {
  if (rest.find("nacl") != std::string_view::npos) {
    // Only the common 3 M NaCl filling is known.
    return rest.find('3') != std::string_view::npos && rest.find("3.") == std::string_view::npos
               ? std::optional<double>(0.209)
               : std::nullopt;
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    if (!(rest[i] >= '0' && rest[i] <= '9')) continue;
    double molar;
    const auto [end, ec] = std::from_chars(rest.data() + i, rest.data() + rest.size(), molar);
    if (ec != std::errc()) return std::nullopt;
    std::string_view unit = rest.substr(static_cast<size_t>(end - rest.data()));
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    const bool per_litre = unit.substr(0, 1) == "m";  // "M", "mol/L", "mol dm-3"
    if (!per_litre) return std::nullopt;
    for (const auto& [c, volts] : kAgAgCl)
      if (std::fabs(molar - c) < 1e-9) return volts;
    return std::nullopt;
  }
  // No concentration: saturated, said or not.
  return 0.197;
}

}  // namespace

const char* KnownReferences() {
  return "SHE/NHE 0 V, Ag/AgCl (sat. KCl) +0.197 V, Ag/AgCl 3.5M +0.205 V, "
         "Ag/AgCl 3M (3 M KCl) +0.210 V, Ag/AgCl 1M +0.235 V, Ag/AgCl 0.1M +0.288 V, "
         "Ag/AgCl 3M NaCl +0.209 V, "
         "SCE +0.241 V, Hg/HgO (1 M NaOH) +0.140 V, Hg/Hg2SO4 (MSE, sat. K2SO4) +0.640 V";
}

std::optional<double> ReferencePotential(std::string_view text) {
  double volts;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), volts);
  if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(volts)) return volts;
  std::string name = FoldText(text);
  for (char& c : name)
    if (c == '_' || c == '-') c = ' ';
  // "Ag/AgCl (sat. KCl)", "Ag/AgCl, 3 M KCl", "Ag/AgCl 1 mol/L": the
  // filling's concentration sets the potential; one not in the table is refused.
  if (name.find("ag/agcl") == 0) return AgAgClPotential(name.substr(7));
  for (const Electrode& e : kElectrodes)
    if (name == e.name) return e.volts;
  // The others with their usual filling named, as KnownReferences() lists
  // them: "Hg/HgO (1 M NaOH)", "Hg/Hg2SO4 (MSE, sat. K2SO4)", "SCE (sat. KCl)".
  std::string words;
  for (char c : name) {
    if (c == '(' || c == ')' || c == ',' || c == '.' || c == ' ') {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += c;
    }
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  struct Filled {
    const char* words;
    double volts;
  };
  static constexpr Filled kFilled[] = {
      {"she/nhe", 0},
      {"sce sat kcl", 0.241},
      {"sce saturated kcl", 0.241},
      {"hg/hgo 1 m naoh", 0.140},
      {"hg/hgo 1m naoh", 0.140},
      {"hg/hg2so4 mse", 0.640},
      {"hg/hg2so4 sat k2so4", 0.640},
      {"hg/hg2so4 mse sat k2so4", 0.640},
      {"hg/hg2so4 saturated k2so4", 0.640},
      {"mse sat k2so4", 0.640},
  };
  for (const Filled& f : kFilled)
    if (words == f.words) return f.volts;
  return std::nullopt;
}

PotentialScale MakePotentialScale(const std::optional<std::string>& reference,
                                  std::optional<double> ph, std::optional<double> temperature,
                                  const Constants& constants) {
  PotentialScale scale;
  if (!reference) {
    if (ph)
      throw EFitError(
          "the pH needs the reference electrode (the electrode the potentials are against)");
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
    scale.shift += std::log(10.0) * kBoltzmann * t / constants.elementary_charge * *ph;
    scale.name = "RHE";
  }
  return scale;
}

}  // namespace cv
