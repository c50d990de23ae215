/*
 * Reads meaning out of header text by reducing it to one plain spelling and comparing that. Column
 * names pass through folding and a split at the first bracket; the name part picks the column and
 * the unit part gives its factor. Metadata lines are first cut into key and value, and those pairs
 * are then searched for an area, which comes back in square metres. The functions share no state.
 */
#include "analysis/column_names.h"

#include <charconv>
#include <cmath>

namespace cv {
namespace {

// A trailing colon goes as well, so "Area :" becomes "Area"; a leading one stays.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == ':')) s.remove_suffix(1);
  return s;
}

// Lower-case ASCII, "µ" (UTF-8 micro or Greek mu, or Latin-1) as "u", "²" as "2".
std::string Fold(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The two-byte forms must be tested before the lone Latin-1 bytes below: otherwise 0xC2 would
    // be copied to the output ahead of the "u" or "2".
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xB5) {
      out += 'u';
      ++i;
    } else if (c == 0xCE && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBC) {
      out += 'u';
      ++i;
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xB2) {
      out += '2';
      ++i;
    } else if (c == 0xB5) {
      out += 'u';
    } else if (c == 0xB2) {
      out += '2';
    } else if (c == '^') {
    } else {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return out;
}

// Splits "Capacitance (pF)" into the folded name and unit.
std::pair<std::string, std::string> NameAndUnit(std::string_view field) {
  std::string folded = Fold(field);
  const size_t open = folded.find_first_of("[(");
  if (open == std::string::npos) return {std::string(Trim(folded)), ""};
  const size_t close = folded.find_first_of("])", open);
  // For "capacitance (pf)", open is 12 and close is 15, so two characters are taken: "pf". Without
  // a closing bracket the rest of the text is the unit.
  std::string unit = folded.substr(open + 1, close == std::string::npos ? close : close - open - 1);
  return {std::string(Trim(std::string_view(folded).substr(0, open))), std::string(Trim(unit))};
}

// Expects a folded, trimmed name. Single letters must match whole, since as prefixes they would
// claim unrelated names.
bool IsVoltageName(const std::string& n) {
  return n == "v" || n == "u" || n == "vbias" || n == "v_bias" || n == "vdc" || n == "vg" ||
         n.rfind("volt", 0) == 0 || n.find("bias") != std::string::npos;
}

bool IsCapacitanceName(const std::string& n) {
  return n == "c" || n == "cp" || n == "cs" || n == "c_p" || n == "c_s" || n == "cap" ||
         n.rfind("capac", 0) == 0;
}

}  // namespace

std::pair<std::string, std::string> SplitMetadata(std::string_view line) {
  size_t split = line.find('\t');
  const size_t colon = line.find(':');
  // The earlier of tab and colon splits the line, so later ones stay in the value: "Start: 10:30"
  // gives "10:30".
  if (colon != std::string_view::npos && (split == std::string_view::npos || colon < split))
    split = colon;
  if (split == std::string_view::npos) return {std::string(Trim(line)), ""};
  return {std::string(Trim(line.substr(0, split))), std::string(Trim(line.substr(split + 1)))};
}

std::optional<double> AreaFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata) {
  for (const auto& [key, value] : metadata) {
    const std::string k = Fold(key);
    if (k.find("area") == std::string::npos) continue;
    const std::string v = Fold(value);
    double number;
    const char* begin = v.data();
    const auto [end, ec] = std::from_chars(begin, v.data() + v.size(), number);
    // from_chars also accepts "nan" and "inf", hence the finite test. A failed line is passed over
    // and the search goes on.
    if (ec != std::errc() || !std::isfinite(number)) continue;
    // The unit: after the number in the value, else in the key.
    const std::string units = std::string(end, v.data() + v.size()) + " " + k;
    double scale = 0;
    // "m2" is contained in the other three spellings, so it must be tested last. "Cell Area (cm²)"
    // with 0.57 gives 5.7e-5.
    if (units.find("cm2") != std::string::npos)
      scale = 1e-4;
    else if (units.find("mm2") != std::string::npos)
      scale = 1e-6;
    else if (units.find("um2") != std::string::npos)
      scale = 1e-12;
    else if (units.find("m2") != std::string::npos)
      scale = 1;
    if (scale != 0) return number * scale;
  }
  return std::nullopt;
}

double VoltageUnitScale(std::string_view name) {
  const std::string unit = NameAndUnit(name).second;
  if (unit.empty() || unit == "v") return 1;
  if (unit == "mv") return 1e-3;
  return 0;
}

double CapacitanceUnitScale(std::string_view name) {
  const std::string unit = NameAndUnit(name).second;
  if (unit.empty() || unit == "f") return 1;
  if (unit == "pf") return 1e-12;
  if (unit == "nf") return 1e-9;
  if (unit == "uf") return 1e-6;
  if (unit == "ff") return 1e-15;
  return 0;
}

ColumnChoice ChooseColumns(const std::vector<std::string_view>& names) {
  ColumnChoice choice;
  std::optional<size_t> v, c;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string n = NameAndUnit(names[i]).first;
    if (!v && IsVoltageName(n))
      v = i;
    else if (!c && IsCapacitanceName(n))
      c = i;
  }
  // Both or neither: if just one name is recognised, the defaults stay, columns 0 and 1 with
  // factors of 1.
  if (v && c) {
    choice.voltage = *v;
    choice.capacitance = *c;
    // A factor of 0 for an unknown unit is passed on as it is, so callers must check for it before
    // scaling.
    choice.voltage_scale = VoltageUnitScale(names[*v]);
    choice.capacitance_scale = CapacitanceUnitScale(names[*c]);
  }
  return choice;
}

}  // namespace cv
