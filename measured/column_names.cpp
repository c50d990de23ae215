#include "measured/column_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace cv {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == ':')) s.remove_suffix(1);
  return s;
}

// The symbols folded to ASCII; letters lowered when `lower`.
std::string Fold(std::string_view s, bool lower) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::string_view rest = s.substr(i);
    auto is = [&](std::string_view bytes) { return rest.substr(0, bytes.size()) == bytes; };
    if (is("\xC2\xB5") || is("\xCE\xBC")) {  // micro sign, Greek mu
      out += 'u';
      ++i;
    } else if (is("\xC2\xB2")) {  // ²
      out += '2';
      ++i;
    } else if (is("\xC2\xB3")) {
      out += '3';
      ++i;
    } else if (is("\xC2\xB0") || is("\xC2\xBA")) {  // °, and º as keyboards give it
      out += "deg";
      ++i;
    } else if (is("\xE2\x84\x83") || is("\xE2\x84\x89")) {  // ℃, ℉
      out += is("\xE2\x84\x83") ? (lower ? "degc" : "degC") : (lower ? "degf" : "degF");
      i += 2;
    } else if (is("\xE2\x84\xAA")) {  // the Kelvin sign
      out += lower ? 'k' : 'K';
      i += 2;
    } else if (is("\xCE\xA9") || is("\xE2\x84\xA6")) {  // Ω (Greek, ohm sign)
      out += "ohm";
      i += is("\xCE\xA9") ? 1 : 2;
    } else if (is("\xE2\x81\xBB") || is("\xE2\x88\x92")) {  // superscript minus, minus sign
      out += '-';
      i += 2;
    } else if (is("\xC2\xB9")) {
      out += '1';
      ++i;
    } else if (is("\xCB\x9B")) {  // "˛", what a CP1250 "²" becomes when read as CP1252
      out += '2';
      ++i;
    } else if (is("\xC2\xB7") || is("\xE2\x8B\x85")) {  // middle dot, dot operator: "Ω·cm²"
      out += '.';
      i += is("\xC2\xB7") ? 1 : 2;
    } else if (c == '^') {
    } else {
      out += static_cast<char>(lower && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return out;
}

bool StartsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
bool Contains(std::string_view s, std::string_view p) {
  return s.find(p) != std::string_view::npos;
}
bool OneOf(std::string_view s, std::initializer_list<std::string_view> list) {
  for (std::string_view x : list)
    if (s == x) return true;
  return false;
}

// The SI prefix before a base unit, case kept: "M" mega, "m" milli.
std::optional<double> Prefix(std::string_view p) {
  if (p.empty()) return 1.0;
  if (p == "f") return 1e-15;
  if (p == "p") return 1e-12;
  if (p == "n") return 1e-9;
  if (p == "u") return 1e-6;
  if (p == "m") return 1e-3;
  if (p == "k" || p == "K") return 1e3;
  if (p == "M" || p == "meg" || p == "Meg") return 1e6;
  if (p == "G") return 1e9;
  return std::nullopt;
}

// A unit "<prefix><base>", the base compared without case.
std::optional<double> Prefixed(std::string_view unit,
                               std::initializer_list<std::string_view> bases) {
  for (std::string_view base : bases) {
    if (unit.size() < base.size()) continue;
    const std::string tail = Fold(unit.substr(unit.size() - base.size()), true);
    if (tail != base) continue;
    std::string_view p = unit.substr(0, unit.size() - base.size());
    // "mohm" is milli; "Mohm" mega. "MHz" mega, "mHz" milli.
    if (auto f = Prefix(p)) return f;
  }
  return std::nullopt;
}

// The per-area part of a capacitance unit: the factor that turns "/cm²" into
// "/m²"; nullopt where the unit has none. `base` is left with the rest.
std::optional<double> PerArea(std::string& base) {
  struct {
    const char* suffix;
    double factor;
  } kinds[] = {{"/cm2", 1e4},  {"cm-2", 1e4},  {"/mm2", 1e6}, {"mm-2", 1e6},
               {"/um2", 1e12}, {"um-2", 1e12}, {"/m2", 1.0},  {"m-2", 1.0}};
  for (const auto& k : kinds) {
    const std::string_view s(k.suffix);
    if (base.size() > s.size() && Fold(base.substr(base.size() - s.size()), true) == s) {
      base.resize(base.size() - s.size());
      while (!base.empty() && (base.back() == ' ' || base.back() == '.' || base.back() == '*'))
        base.pop_back();
      return k.factor;
    }
  }
  return std::nullopt;
}

bool IsVoltageName(std::string_view n) {
  // |Ewe| and "Potential (AC)": the AC amplitude, not the bias; the
  // open-circuit potential is no bias either.
  if (Contains(n, "open circuit") || Contains(n, "ocp") || Contains(n, "eoc")) return false;
  if (StartsWith(n, "|") || Contains(n, "(ac") || Contains(n, "amplitude") || Contains(n, " ac"))
    return false;
  if (OneOf(n,
            {"v",    "u",    "e",   "vbias", "v_bias",   "vdc",       "v_dc",    "vg",
             "vb",   "vd",   "vr",  "vf",    "ewe",      "<ewe>",     "ewe-ece", "edc",
             "e_dc", "e dc", "dcv", "bias",  "vbias(v)", "potential", "e we",    "we potential"}))
    return true;
  // A terminal's voltage: "Vgate", "Vds", "Vanode", "V_G", "VGS".
  if (n.size() >= 2 && n.size() <= 9 && n[0] == 'v') {
    std::string_view rest = n.substr(1);
    if (rest.front() == '_' || rest.front() == ' ') rest.remove_prefix(1);
    if (OneOf(rest, {"g",    "d",       "s",     "b",      "a",     "k",       "c",   "e",  "gs",
                     "ds",   "sd",      "gd",    "sg",     "bs",    "ak",      "ka",  "ce", "be",
                     "cb",   "gate",    "drain", "source", "anode", "cathode", "sub", "in", "app",
                     "appl", "applied", "dc",    "set",    "meas",  "r",       "f",   "j"}))
      return true;
  }
  // "WE(1).Potential", "E/V vs. Ag/AgCl", "Tension (V)".
  return StartsWith(n, "volt") || Contains(n, "bias") || Contains(n, "potential") ||
         Contains(n, "voltage") || StartsWith(n, "spannung") || StartsWith(n, "tension") ||
         StartsWith(n, "e vs") || StartsWith(n, "e (") || StartsWith(n, "dcv_") || n == "e/v" ||
         StartsWith(n, "e/v ") || StartsWith(n, "e/mv");
}

// The base of a Clarius-style name: "Cp_AB" -> "cp".
std::string_view Base(std::string_view n) {
  const size_t under = n.rfind('_');
  if (under != std::string_view::npos && under > 0 && n.size() - under <= 4)
    return n.substr(0, under);
  return n;
}

Role NameRole(std::string n) {
  // "<Ewe>" and "<I>" are averages.
  if (n.size() > 2 && n.front() == '<' && n.back() == '>') n = n.substr(1, n.size() - 2);
  const std::string_view b = Base(n);
  if (IsVoltageName(n) || IsVoltageName(b)) return Role::Voltage;
  if (OneOf(n, {"-im(z)", "-z''", "-z\"", "-zimag", "-z_im", "-zim", "-imag", "-z im", "-img(z)",
                "-z imag", "-im z", "-z′′", "-z″"}))
    return Role::ZImag;  // negated, see Classify
  if (OneOf(n, {"im(z)", "z''", "z\"", "zimag", "z_im", "zim", "imag", "z im", "img(z)", "z imag",
                "im z", "z′′", "z″", "zi"}))
    return Role::ZImag;
  if (OneOf(n,
            {"re(z)", "z'", "zreal", "z_re", "zre", "real", "z re", "z real", "re z", "z′", "zr"}))
    return Role::ZReal;
  if (OneOf(n, {"|z|", "z", "zmod", "mod(z)", "|z| (ohm)", "impedance", "z mod", "abs(z)"}))
    return Role::ZModulus;
  if (OneOf(n, {"phase(z)", "phase", "zphz", "phz", "-phase", "-phase(z)", "theta", "phi",
                "phase angle", "-phase angle", "phase(z) ", "zphase"}))
    return Role::ZPhase;
  if (OneOf(n, {"cs-2", "cp-2", "c-2", "1/c2", "1/c^2", "1/cs2", "1/cp2", "invc2"}))
    return Role::None;
  if (OneOf(b, {"c", "cap", "cap.", "c_meas"}) || StartsWith(n, "capac") ||
      StartsWith(n, "kapazit"))
    return Role::Capacitance;
  if (OneOf(b, {"cp", "c_p", "c p", "cpar"})) return Role::ParallelC;
  if (OneOf(b, {"cs", "c_s", "c s", "cser"})) return Role::SeriesC;
  if (OneOf(b, {"g", "gp", "g_p", "conductance"})) return Role::Conductance;
  if (OneOf(b, {"d", "tan d", "tand", "tan delta", "dissipation", "df"}) ||
      StartsWith(n, "dissipation"))
    return Role::Dissipation;
  if (OneOf(b, {"rs", "r_s", "r s"})) return Role::SeriesR;
  if (OneOf(b, {"rp", "r_p", "r p"})) return Role::ParallelR;
  if (OneOf(b, {"f", "freq", "frequency", "fr"}) || StartsWith(n, "freq")) return Role::Frequency;
  if (StartsWith(n, "temperat") ||
      OneOf(b, {"temp", "temp.", "t_sample", "tsample", "sample temperature", "sample temp"}))
    return Role::Temperature;
  return Role::None;
}

// A temperature's name, "T" among them, which alone may also be a time.
bool IsTemperatureName(const std::string& folded) {
  return folded == "t" || folded == "t_sample" || NameRole(folded) == Role::Temperature;
}

}  // namespace

std::string FoldText(std::string_view s) {
  return Fold(s, true);
}

std::pair<std::string, std::string> SplitNameAndUnit(std::string_view cell) {
  cell = Trim(cell);
  // A unit in brackets at the end: "Cap. (pF)", "Bias [mV]"; but "-Im(Z)" is a name.
  if (!cell.empty() && (cell.back() == ')' || cell.back() == ']')) {
    const char open = cell.back() == ')' ? '(' : '[';
    const size_t at = cell.rfind(open);
    if (at != std::string_view::npos && at > 0) {
      const std::string_view unit = Trim(cell.substr(at + 1, cell.size() - at - 2));
      const std::string folded = Fold(unit, true);
      if (!unit.empty() && folded != "z" && folded != "y")
        return {std::string(Trim(cell.substr(0, at))), std::string(unit)};
    }
  }
  // "name/unit", the EC-Lab and CH Instruments style: the part after the
  // last "/" when it reads as a unit.
  const size_t slash = cell.rfind('/');
  if (slash != std::string_view::npos && slash > 0 && slash + 1 < cell.size()) {
    // "C/F/cm2": a per-area unit has a slash of its own.
    size_t split = slash;
    const size_t before = cell.rfind('/', slash - 1);
    if (before != std::string_view::npos && before > 0) {
      bool per_area = false;
      if (UnitScale(cell.substr(before + 1), Role::Capacitance, &per_area) && per_area)
        split = before;
    }
    std::string_view unit = cell.substr(split + 1);
    // "E/mV vs. SCE": the unit is the word after the slash.
    const size_t blank = unit.find(' ');
    if (blank != std::string_view::npos && !UnitScale(unit, Role::Voltage)) {
      const std::string_view word = unit.substr(0, blank);
      if (UnitScale(word, Role::Voltage))
        return {std::string(Trim(cell.substr(0, split))) + std::string(unit.substr(blank)),
                std::string(word)};
    }
    for (Role r : {Role::Voltage, Role::Capacitance, Role::ZReal, Role::Conductance,
                   Role::Frequency, Role::ZPhase})
      if (UnitScale(unit, r)) return {std::string(Trim(cell.substr(0, split))), std::string(unit)};
    // "T/K", "Temp/°C": a temperature's unit only under a temperature's name.
    const std::string_view name = Trim(cell.substr(0, split));
    if (IsTemperatureName(Fold(name, true)) && TemperatureUnit(unit) != TemperatureScale::None)
      return {std::string(name), std::string(unit)};
  }
  // "Vbias_mV", "Cp_nF", "Freq_Hz", "T_K": a unit after an underscore, where
  // it is one the name before it takes ("Cp_AB" names terminals, no unit).
  const size_t under = cell.rfind('_');
  if (under != std::string_view::npos && under > 0 && under + 1 < cell.size()) {
    const std::string_view name = Trim(cell.substr(0, under)), unit = cell.substr(under + 1);
    const std::string folded = Fold(name, true);
    const Role role = IsTemperatureName(folded) ? Role::Temperature : NameRole(folded);
    if (role != Role::None && role != Role::Dissipation && UnitScale(unit, role))
      return {std::string(name), std::string(unit)};
  }
  return {std::string(cell), ""};
}

TemperatureScale TemperatureUnit(std::string_view unit) {
  std::string u;
  for (char c : Fold(Trim(unit), true))
    if (c != ' ' && c != '.') u += c;
  // "degrees C", "degree Celsius": as "degC".
  if (u.rfind("degrees", 0) == 0)
    u = "deg" + u.substr(7);
  else if (u.rfind("degree", 0) == 0)
    u = "deg" + u.substr(6);
  if (OneOf(u, {"k", "kelvin", "kelvins", "degk"})) return TemperatureScale::Kelvin;
  if (OneOf(u, {"c", "degc", "oc", "celsius", "degcelsius", "centigrade"}))
    return TemperatureScale::Celsius;
  if (OneOf(u, {"f", "degf", "of", "fahrenheit", "degfahrenheit"}))
    return TemperatureScale::Fahrenheit;
  return TemperatureScale::None;
}

std::optional<double> UnitScale(std::string_view unit_text, Role role, bool* per_area) {
  std::string unit = Fold(Trim(unit_text), false);
  // Blanks inside ("µF cm-2") and a trailing "." matter to no unit.
  std::string packed;
  for (char c : unit)
    if (c != ' ') packed += c;
  unit = packed;
  if (per_area) *per_area = false;
  switch (role) {
    case Role::Voltage:
      return Prefixed(unit, {"v"});
    case Role::Capacitance:
    case Role::ParallelC:
    case Role::SeriesC: {
      const auto area = PerArea(unit);
      const auto f = Prefixed(unit, {"f"});
      if (!f) return std::nullopt;
      if (per_area) *per_area = area.has_value();
      return area ? *f * *area : *f;
    }
    case Role::Conductance:
      if (auto f = Prefixed(unit, {"ohm-1", "1/ohm", "siemens", "s", "mho"})) return f;
      return std::nullopt;
    case Role::SeriesR:
    case Role::ParallelR:
    case Role::ZReal:
    case Role::ZImag:
    case Role::ZModulus:
      if (auto f = Prefixed(unit, {"ohms", "ohm", "ohm.cm2", "ohmcm2"})) return f;
      return std::nullopt;
    case Role::Frequency:
      return Prefixed(unit, {"hz"});
    case Role::ZPhase: {
      const std::string u = Fold(unit, true);
      if (u == "deg" || u == "degree" || u == "degrees" || u == "o")
        return 3.14159265358979323846 / 180;
      if (u == "rad") return 1.0;
      return std::nullopt;
    }
    case Role::Dissipation:
      if (unit.empty() || unit == "1" || unit == "#") return 1.0;
      return std::nullopt;
    case Role::Temperature:
      switch (TemperatureUnit(unit)) {
        case TemperatureScale::Kelvin:
        case TemperatureScale::Celsius:
          return 1.0;
        case TemperatureScale::Fahrenheit:
          return 5.0 / 9;
        case TemperatureScale::None:
          break;
      }
      return std::nullopt;
    case Role::None:
      return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// A cell of a units row without its brackets: "(V)" -> "V".
std::string_view UnitCell(std::string_view cell, bool* bracketed = nullptr) {
  std::string_view c = Trim(cell);
  const bool b = c.size() >= 2 && (c.front() == '(' || c.front() == '[');
  if (bracketed) *bracketed = b;
  return b ? c.substr(1, c.size() - 2) : c;
}

// Whether a units row may leave the cell empty or write a placeholder.
bool NoUnit(std::string_view c) {
  return c.empty() || c == "#" || c == "-" || c == "1";
}

// Whether `c` is a unit of any kind a C-V file's columns carry.
bool IsUnit(std::string_view c) {
  for (Role r : {Role::Voltage, Role::Capacitance, Role::ZReal, Role::Conductance, Role::Frequency,
                 Role::ZPhase})
    if (UnitScale(c, r)) return true;
  const std::string f = Fold(c, true);
  return f == "s" || f == "a" || f == "ma" || f == "ua" || f == "na" || f == "degc" ||
         f == "bits" || f == "%" || f == "k";
}

}  // namespace

bool IsUnitsRow(const std::vector<std::string_view>& cells) {
  // "V" and "C" are units and names alike: a units row needs a cell that can
  // only be a unit ("mV", "pF", "ohm", "(V)").
  size_t only_units = 0;
  for (std::string_view cell : cells) {
    bool bracketed = false;
    const std::string_view c = UnitCell(cell, &bracketed);
    if (NoUnit(c)) continue;
    if (!IsUnit(c)) return false;
    if (bracketed || NameRole(Fold(c, true)) == Role::None) ++only_units;
  }
  return only_units > 0;
}

bool IsUnitsRowUnder(const std::vector<std::string_view>& cells,
                     const std::vector<std::string_view>& names) {
  if (cells.empty() || cells.size() > names.size()) return false;
  size_t fitting = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const std::string_view c = UnitCell(cells[i]);
    if (NoUnit(c)) continue;
    if (!IsUnit(c)) return false;
    // Under a name that already carries its unit, a cell of this row is no unit.
    const ColumnInfo above = ClassifyColumn(names[i]);
    if (above.has_unit) return false;
    if (above.role != Role::None) {
      if (!UnitScale(c, above.role)) return false;
      ++fitting;
    }
  }
  return fitting > 0;
}

ColumnInfo ClassifyColumn(std::string_view cell, std::string_view unit_cell) {
  ColumnInfo info;
  auto [name, unit] = SplitNameAndUnit(cell);
  if (unit.empty() && !Trim(unit_cell).empty()) {
    std::string_view u = Trim(unit_cell);
    if (u.size() >= 2 && (u.front() == '(' || u.front() == '[')) u = u.substr(1, u.size() - 2);
    unit = std::string(u);
  }
  info.name = name;
  info.unit = unit;
  const std::string folded = Fold(name, true);
  info.role = NameRole(folded);
  // "T (K)", "T [°C]": a temperature by its unit, where "T" alone may be a time.
  if (info.role == Role::None && (folded == "t" || folded == "t_sample") &&
      UnitScale(unit, Role::Temperature))
    info.role = Role::Temperature;
  info.negated = !folded.empty() && folded.front() == '-';
  if (info.role == Role::None) return info;
  if (unit.empty() || unit == "#") return info;
  info.has_unit = true;
  bool per_area = false;
  if (const auto scale = UnitScale(unit, info.role, &per_area)) {
    info.scale = *scale;
    info.per_area = per_area;
    if (info.role == Role::Temperature) {
      const TemperatureScale t = TemperatureUnit(unit);
      info.offset = t == TemperatureScale::Celsius      ? 273.15
                    : t == TemperatureScale::Fahrenheit ? 273.15 - 32.0 * 5 / 9
                                                        : 0;
    }
  } else {
    info.unknown_unit = true;
  }
  return info;
}

bool IsCounterOrTime(const ColumnInfo& column) {
  std::string n = Fold(column.name, true);
  while (!n.empty() && (n.back() == '.' || n.back() == ':')) n.pop_back();
  if (OneOf(n, {"index",  "idx",          "pt",           "pts",       "point",
                "points", "no",           "nr",           "n",         "#",
                "number", "num",          "count",        "counter",   "step",
                "cycle",  "cycle number", "seq",          "sequence",  "row",
                "id",     "sample",       "repeat",       "loop",      "t",
                "time",   "elapsed",      "elapsed time", "timestamp", "date",
                "clock",  "time/s",       "point number", "data point"}) ||
      StartsWith(n, "time") || StartsWith(n, "date"))
    return true;
  const std::string u = Fold(column.unit, true);
  return OneOf(u, {"s", "ms", "us", "min", "h", "sec", "seconds"});
}

std::pair<std::string, std::string> SplitMetadata(std::string_view line) {
  size_t split = line.find('\t');
  const size_t colon = line.find(':');
  const size_t equals = line.find('=');
  if (colon != std::string_view::npos && (split == std::string_view::npos || colon < split))
    split = colon;
  if (equals != std::string_view::npos && (split == std::string_view::npos || equals < split))
    split = equals;
  if (split == std::string_view::npos) {
    // "Ei (V)              -0.4000": a key, then a run of blanks and the value.
    const size_t run = line.find("  ");
    if (run == std::string_view::npos) return {std::string(Trim(line)), ""};
    split = run;
  }
  // "E dc (V):,-5": a CSV writer's separator after the key is no part of the value.
  std::string_view value = Trim(line.substr(split + 1));
  while (!value.empty() && (value.front() == ',' || value.front() == ';'))
    value = Trim(value.substr(1));
  return {std::string(Trim(line.substr(0, split))), std::string(value)};
}

namespace {

// The number at the start of `v`, its text, and what follows it.
struct Leading {
  double value;
  std::string text, rest;
};

std::optional<Leading> LeadingNumber(std::string v, bool decimal_comma) {
  if (decimal_comma)
    for (char& c : v)
      if (c == ',') c = '.';
  size_t start = 0;
  while (start < v.size() && v[start] == ' ') ++start;
  if (start < v.size() && v[start] == '+') ++start;
  double number;
  const char* first = v.data() + start;
  const auto [end, ec] = std::from_chars(first, v.data() + v.size(), number);
  if (ec != std::errc() || !std::isfinite(number)) return std::nullopt;
  return Leading{number, std::string(first, end),
                 std::string(end, static_cast<const char*>(v.data() + v.size()))};
}

}  // namespace

double ScaledDecimal(const std::string& text, int shift) {
  std::string mantissa = text;
  long exponent = 0;
  const size_t e = text.find_first_of("eE");
  if (e != std::string::npos) {
    mantissa = text.substr(0, e);
    exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
  }
  const std::string scaled = mantissa + "e" + std::to_string(exponent + shift);
  double value = 0;
  std::from_chars(scaled.data(), scaled.data() + scaled.size(), value);
  return value;
}

std::optional<double> AreaFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata, bool decimal_comma) {
  for (const auto& [key, value] : metadata) {
    const std::string k = Fold(key, true);
    if (k.find("area") == std::string::npos) continue;
    const std::string folded = Fold(value, true);
    const auto number = LeadingNumber(folded, decimal_comma);
    if (!number) continue;
    // "100 x 100 um2", "100 um x 200 um", "0.1 × 0.1 cm": a product of two lengths.
    std::string rest = number->rest;
    std::optional<Leading> second;
    {
      std::string_view r = Trim(rest);
      size_t unit_end = 0;
      while (unit_end < r.size() && std::isalpha(static_cast<unsigned char>(r[unit_end])) &&
             r[unit_end] != 'x')
        ++unit_end;
      std::string_view after_unit = Trim(r.substr(unit_end));
      for (std::string_view times : {"x", "*", "\xC3\x97"})
        if (after_unit.substr(0, times.size()) == times) {
          second = LeadingNumber(std::string(after_unit.substr(times.size())), decimal_comma);
          if (second) rest = std::string(r.substr(0, unit_end)) + " " + second->rest;
          break;
        }
    }
    // The unit: after the number(s) in the value, else in the key.
    const std::string units = rest + " " + k;
    // The power of ten of the first unit named: squared ("cm2"), or a length
    // ("cm") where two lengths make the area.
    constexpr std::pair<const char*, int> kUnits[] = {
        {"cm", -4}, {"mm", -6}, {"um", -12}, {"nm", -18}, {"m", 0}};
    int shift = 1;  // none found
    for (const char* suffix : {"2", ""}) {
      if (!*suffix && !second) break;
      for (const auto& [unit, power] : kUnits)
        if (units.find(std::string(unit) + suffix) != std::string::npos) {
          shift = power;
          break;
        }
      if (shift != 1) break;
    }
    if (shift == 1) continue;
    if (!second) return ScaledDecimal(number->text, shift);
    const double product = number->value * second->value;
    if (!(product > 0) || !std::isfinite(product)) continue;
    return product * std::pow(10.0, shift);
  }
  return std::nullopt;
}

namespace {

// The pairs a header line holds: itself, and the "name = value" parts of its
// value ("C-V at f = 10 kHz, T = 300 K" also gives "T", "300 K").
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs HeaderPairs(const Pairs& metadata) {
  Pairs pairs;
  for (const auto& [key, value] : metadata) {
    pairs.emplace_back(key, value);
    size_t start = 0;
    while (start < value.size()) {
      size_t end = value.find_first_of(",;", start);
      if (end == std::string::npos) end = value.size();
      const std::string_view part = Trim(std::string_view(value).substr(start, end - start));
      if (part.find_first_of("=:") != std::string_view::npos) {
        auto sub = SplitMetadata(part);
        if (!sub.first.empty() && !sub.second.empty()) pairs.push_back(std::move(sub));
      }
      start = end + 1;
    }
  }
  return pairs;
}

// The key's name without its unit, folded, and its last word.
std::pair<std::string, std::string> KeyName(const std::string& key) {
  std::string name = Fold(SplitNameAndUnit(key).first, true);
  const size_t blank = name.find_last_of(" .");
  return {name, blank == std::string::npos ? name : name.substr(blank + 1)};
}

// Whether a key qualifies a quantity rather than naming its value:
// "Temperature stability", "Frequency start", "Low frequency".
bool Qualified(const std::string& name) {
  for (std::string_view word :
       {"stabil",     "ramp",      "rate",    "toleran",     "coefficient", "step",  "accura",
        "resolution", "deviation", "drift",   "gradient",    "range",       "limit", "error",
        "uncertaint", "increment", "delta",   "differen",    "alarm",       "max",   "min",
        "start",      "stop",      "initial", "final",       "begin",       "end",   "low",
        "high",       "points",    "decade",  "number",      "count",       "span",  "sampling",
        "cutoff",     "init",      "filter",  "integration", "line",        "mains"})
    if (Contains(name, word)) return true;
  return false;
}

}  // namespace

std::optional<double> TemperatureFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata) {
  for (const auto& [key, value] : HeaderPairs(metadata)) {
    const std::string name = KeyName(key).first;
    // "Temp", "Temp. sample", "Temperature"; not "Template".
    const bool named = name == "temp" || StartsWith(name, "temp.") || StartsWith(name, "temp ") ||
                       StartsWith(name, "temp_") || name == "t" || name == "t_sample" ||
                       Contains(name, "temperat");
    // The room's temperature (Gamry's AIRTEMPERATURE, in °C) is not the sample's.
    const bool room = Contains(name, "air") || Contains(name, "ambient") || Contains(name, "room");
    if (!named || room || Qualified(name)) continue;
    const auto number = LeadingNumber(Fold(value, true), false);
    if (!number) continue;
    // The unit right after the number ("25 C", "25 oC", "25 ℃", "300 K"),
    // else the key's ("Temperature (deg C)"), else kelvins.
    std::string rest = number->rest;
    const size_t stop = rest.find_first_of(",;()[");
    const std::string unit(Trim(rest.substr(0, stop)));
    // "2 K/min" is a rate, "25 %" no temperature at all.
    if (unit.find('/') != std::string::npos) continue;
    TemperatureScale scale = TemperatureUnit(unit);
    if (!unit.empty() && scale == TemperatureScale::None) continue;
    if (unit.empty()) {
      const std::string key_unit = SplitNameAndUnit(key).second;
      scale = key_unit.empty() ? TemperatureScale::Kelvin : TemperatureUnit(key_unit);
      if (scale == TemperatureScale::None) continue;
    }
    // "-73.15 oC" is 200 K, not 199.99999999999997: the sum rounded to the
    // decimals written (two at least, 273.15's).
    auto celsius = [&](double value) {
      const std::string& t = number->text;
      if (t.find_first_of("eE") != std::string::npos) return value + 273.15;
      const size_t point = t.find('.');
      const int decimals =
          std::max(2, point == std::string::npos ? 0 : static_cast<int>(t.size() - point - 1));
      if (decimals > 6) return value + 273.15;
      const double unit = std::pow(10.0, decimals);
      return std::round((value + 273.15) * unit) / unit;
    };
    const double kelvin = scale == TemperatureScale::Celsius ? celsius(number->value)
                          : scale == TemperatureScale::Fahrenheit
                              ? (number->value - 32) * 5 / 9 + 273.15
                              : number->value;
    // Below absolute zero is no temperature; the line says something else.
    if (!(kelvin > 0)) continue;
    return kelvin;
  }
  return std::nullopt;
}

std::vector<double> FrequenciesFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata) {
  for (const auto& [key, value] : HeaderPairs(metadata)) {
    const auto [name, last] = KeyName(key);
    if (!(name == "f" || last == "f" || Contains(name, "freq")) || Qualified(name)) continue;
    // "10000, 100000, 1000000", "10 kHz", "1, 10, 100 kHz", "1k 10k": numbers,
    // each with its unit or sharing the next one, until anything else.
    std::vector<std::string> numbers;
    std::vector<std::optional<double>> scales;
    std::string_view rest = value;
    while (true) {
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == ',' || rest.front() == ';'))
        rest.remove_prefix(1);
      if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
      double number;
      const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
      if (ec != std::errc() || !std::isfinite(number) || !(number > 0)) break;
      const std::string text(rest.data(), end);
      rest.remove_prefix(static_cast<size_t>(end - rest.data()));
      size_t at = 0;
      while (at < rest.size() && rest[at] == ' ') ++at;
      size_t letters = at;
      while (letters < rest.size() && std::isalpha(static_cast<unsigned char>(rest[letters])))
        ++letters;
      const std::string word(rest.substr(at, letters - at));
      std::optional<double> scale;
      if (!word.empty()) {
        scale = word == "k" ? 1e3 : word == "M" ? 1e6 : UnitScale(word, Role::Frequency);
        // A word that is no frequency's unit ends the list, its number with it.
        if (!scale) break;
        rest.remove_prefix(letters);
      }
      numbers.push_back(text);
      scales.push_back(scale);
    }
    if (numbers.empty()) continue;
    // A number without its unit takes the next one's, else the key's, else Hz.
    std::optional<double> next;
    if (const std::string key_unit = SplitNameAndUnit(key).second; !key_unit.empty()) {
      next = UnitScale(key_unit, Role::Frequency);
      if (!next) continue;
    }
    std::vector<double> hertz(numbers.size());
    for (size_t i = numbers.size(); i-- > 0;) {
      if (scales[i]) next = scales[i];
      hertz[i] =
          ScaledDecimal(numbers[i], static_cast<int>(std::lround(std::log10(next.value_or(1)))));
    }
    return hertz;
  }
  return {};
}

std::optional<double> FrequencyFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata) {
  const std::vector<double> list = FrequenciesFromMetadata(metadata);
  if (list.size() == 1) return list.front();
  return std::nullopt;
}

std::optional<double> PotentialFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata) {
  for (const auto& [key, value] : metadata) {
    const auto [name, key_unit] = SplitNameAndUnit(key);
    const std::string n = Fold(name, true);
    if (!(IsVoltageName(n) || n == "e" || n == "edc" || n == "e dc" || n == "vdc" ||
          n == "dc potential" || n == "e applied"))
      continue;
    const auto number = LeadingNumber(value, false);
    if (!number) continue;
    std::string unit(Trim(number->rest));
    if (unit.empty()) unit = key_unit;
    if (unit.empty()) return number->value;
    if (const auto f = UnitScale(unit, Role::Voltage)) return number->value * *f;
  }
  return std::nullopt;
}

}  // namespace cv
