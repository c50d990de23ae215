// What a column of a measured file holds, from its name and unit as
// instruments write them: "Capacitance (pF)", "Cp [nF]", "<Ewe>/V", "Cs/µF",
// "-Im(Z)/Ohm", "DCV_AB", "Z'' (Ω)", "C [µF cm⁻²]".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cv {

enum class Role {
  None,
  Voltage,
  Capacitance,  // C, not said to be series or parallel
  ParallelC,    // Cp
  SeriesC,      // Cs
  Conductance,  // G (parallel with Cp)
  Dissipation,  // D = G/(ωCp) = ωCsRs
  SeriesR,      // Rs
  ParallelR,    // Rp = 1/G
  Frequency,
  ZReal,
  ZImag,
  ZModulus,
  ZPhase,
  Temperature,  // K, or °C with an offset
};

// A column's meaning and the factor that turns its values into SI units.
struct ColumnInfo {
  Role role = Role::None;
  double scale = 1;           // to V, F (or F/m²), S, Ω, Hz, rad, K
  double offset = 0;          // added after scaling: 273.15 for °C
  bool per_area = false;      // a capacitance per area, in F/m² after scaling
  bool negated = false;       // holds −X ("-Im(Z)", "-Phase")
  bool has_unit = false;      // the file gave a unit
  bool unknown_unit = false;  // ... that is not one this role takes
  std::string name;           // the name as in the file, trimmed
  std::string unit;           // the unit as in the file, "" without
};

// Splits a header cell into name and unit: "Cap. (pF)", "Bias [mV]",
// "C/nF", "<Ewe>/V"; a unit only where one is recognisable. Safe to call concurrently.
std::pair<std::string, std::string> SplitNameAndUnit(std::string_view cell);

// The column named `cell`; `unit_cell` is the cell of a units row under the
// names, when the file has one. Safe to call concurrently.
ColumnInfo ClassifyColumn(std::string_view cell, std::string_view unit_cell = {});

// The factor of a unit for a role: "mV" 1e-3, "pF" 1e-12, "µF/cm²" 1e-2
// (per area), "kHz" 1e3, "deg" π/180; nullopt for a unit the role does not
// take. `per_area` is set for capacitance per area.
// Safe to call concurrently on different arguments.
std::optional<double> UnitScale(std::string_view unit, Role role, bool* per_area = nullptr);

enum class TemperatureScale { None, Kelvin, Celsius, Fahrenheit };

// The scale a temperature unit names: "K", "°C", "oC", "ºC", "℃", "deg C",
// "degrees Celsius", "°F"; None for anything else. Safe from any thread.
TemperatureScale TemperatureUnit(std::string_view unit);

// Whether a units row: every non-empty cell a unit of some kind, and one at least.
// Safe to call concurrently.
bool IsUnitsRow(const std::vector<std::string_view>& cells);

// Whether `cells` are the units of the columns `names` above them, plain SI
// units among them ("V", "F" under "Bias", "Capacitance"): every cell empty
// or a unit, each a unit its column's role takes, one such at least. Safe to call concurrently.
bool IsUnitsRowUnder(const std::vector<std::string_view>& cells,
                     const std::vector<std::string_view>& names);

// Whether a column counts rows or tells the time ("Index", "Pt", "No.",
// "Time (s)"): never a voltage or a capacitance taken by position. Safe to call concurrently.
bool IsCounterOrTime(const ColumnInfo& column);

// "Temperature [K]: 293", "Cell Area (cm²)<TAB>0.57" -> key and value, trimmed.
// Safe to call concurrently.
std::pair<std::string, std::string> SplitMetadata(std::string_view line);

// The junction area in m² from the first metadata line whose key names an
// area and whose key or value names its unit (cm², mm², µm², m², nm²; "²" also
// as "^2", "2" or the Latin-1 byte); a decimal comma is read as a point when
// `decimal_comma`. Safe to call concurrently.
std::optional<double> AreaFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata, bool decimal_comma = false);

// The temperature in K from the first header line whose key names it
// ("Temperature [K]", "T (°C)", "Temp", "T = 300 K" inside a line) and no
// quantity of it ("Temperature stability", "ramp", "range"); °C, °F by the
// unit after the number or in the key ("25 oC", "25 ºC", "25 ℃", "(deg C)"),
// else K. A rate ("2 K/min") is none. Safe to call concurrently.
std::optional<double> TemperatureFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata);

// The measuring frequencies in Hz of the first header line that names them,
// in its order: "Frequency [Hz]: 1e5", "f = 10 kHz", "Measured at f = 1 MHz",
// "Measurement.Secondary.Frequency, 10000, 100000, 1000000", "1, 10, 100 kHz";
// never a bound ("Low Frequency", "Frequency start"). Empty without one. Safe to call concurrently.
std::vector<double> FrequenciesFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata);

// The one measuring frequency a header states, as FrequenciesFromMetadata
// reads it; nullopt where it states none or a list. Safe to call concurrently.
std::optional<double> FrequencyFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata);

// The DC potential in V from a metadata line of a sub-table ("E (V): 0.1",
// "Potential: 100 mV", "Edc = 0.1 V"). Safe to call concurrently.
std::optional<double> PotentialFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata);

// The decimal number `text` times 10^shift, rounded once to a double: "0.57"
// cm² is 5.7e-05 m², not the product 0.57 * 1e-4. Safe to call concurrently.
double ScaledDecimal(const std::string& text, int shift);

// Lower-case ASCII with "µ"/"μ" as "u", "²" as "2", "³" as "3", "⁻" as "-",
// "Ω" as "ohm" and "^" dropped; Latin-1 bytes are not expected (the reader
// gives UTF-8). Safe to call concurrently.
std::string FoldText(std::string_view s);

}  // namespace cv
