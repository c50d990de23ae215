// What the header of a measured file says: metadata lines, the junction area
// with its unit, and which columns hold the voltage and the capacitance.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cv {

// "Temperature [K]: 293", "Cell Area (cm²)<TAB>0.57" -> key and value, trimmed.
std::pair<std::string, std::string> SplitMetadata(std::string_view line);

// The junction area in m^2 from the first metadata line whose key names an
// area and whose key or value names its unit (cm², mm², µm², m²; "²" also as
// "^2", "2" or the Latin-1 byte).
std::optional<double> AreaFromMetadata(
    const std::vector<std::pair<std::string, std::string>>& metadata);

// The factor that turns a column's values into V ("mV" 1e-3) or F ("pF"
// 1e-12, "nF", "µF"/"uF", "fF"), from the unit in brackets or parentheses
// after its name; 1 without a unit, 0 for a unit it does not know.
double VoltageUnitScale(std::string_view name);
double CapacitanceUnitScale(std::string_view name);

struct ColumnChoice {
  size_t voltage = 0;
  size_t capacitance = 1;
  double voltage_scale = 1;
  double capacitance_scale = 1;
};

// The voltage and capacitance columns by their names (Voltage, Bias, V, …;
// Capacitance, C, Cp, Cs, …), or the first two without such names.
ColumnChoice ChooseColumns(const std::vector<std::string_view>& names);

}  // namespace cv
