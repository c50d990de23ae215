// Reading measured C-V files as instruments export them: text with an
// optional metadata header, a row of column names, and rows of numbers
// separated by tabs, commas, semicolons or blanks. Free of Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cv {

struct MeasuredData {
  std::vector<double> voltage;      // V
  std::vector<double> capacitance;  // F
  // The header's "key: value" lines, in order.
  std::vector<std::pair<std::string, std::string>> metadata;
  // The junction area a metadata line names with its unit, in m^2.
  std::optional<double> area;
  // The columns used (1-based) and how they were chosen: by name, by
  // position, or as the caller asked.
  int voltage_column = 1;
  int capacitance_column = 2;
};

struct ReadOptions {
  // 1-based voltage and capacitance columns; overrides the names.
  std::optional<std::pair<int, int>> columns;
};

// Reads `text`, naming `file_name` in errors. Throws EInOutError naming the
// file, the line and the column of a field that is not a finite number within
// the double range, or saying which columns are missing. Memory is linear in
// the rows.
MeasuredData ParseMeasured(std::string_view text, std::string_view file_name,
                           const ReadOptions& options = {});

// Reads the file at `path`; EInOutError also when it cannot be read.
MeasuredData ReadMeasuredFile(const std::string& path, const ReadOptions& options = {});

}  // namespace cv
