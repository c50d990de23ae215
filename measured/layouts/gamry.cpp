// Gamry Framework data (.DTA): "EXPLAIN", then "TAG<TAB>TYPE<TAB>VALUE<TAB>
// description" lines (AREA in cm²), and tables: "ZCURVE<TAB>TABLE", a
// tab-indented names row ("Pt Time Freq Zreal Zimag … Vdc"), a units row, and
// the rows. Each table is a block.
#include <algorithm>

#include "measured/delimited.h"
#include "measured/layouts/layout.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

bool Claims(std::string_view head) {
  const std::string_view s = layout::Start(head);
  return s.substr(0, 7) == "EXPLAIN";
}

void Parse(TextLines& lines, FileTables& tables, const ReadOptions& options) {
  std::string_view line;
  std::vector<std::string_view> fields;
  std::vector<std::string> passed;  // tables passed over, for every curve's notes
  while (lines.Next(line)) {
    if (TrimBlanks(line).empty()) continue;
    SplitFields(line, Separator::Tab, fields);
    if (fields.size() >= 2 && fields[1] == "TABLE" && fields[0] == "OCVCURVE") {
      // The open-circuit potential before the experiment: no capacitance in
      // it, and its units ("V vs. Ref.") are none of a C-V table's.
      size_t rows = 0;
      while (lines.Next(line)) {
        if (!line.empty() && line[0] != '\t') {
          lines.Unread();
          break;
        }
        ++rows;
      }
      passed.push_back("table OCVCURVE (the open-circuit potential, " +
                       std::to_string(rows > 2 ? rows - 2 : 0) + " rows) passed over");
      continue;
    }
    if (fields.size() >= 2 && fields[1] == "TABLE") {
      Block block;
      block.label = std::string(fields[0]);
      std::string names_text, units_text;
      if (!lines.Next(line)) break;
      names_text = std::string(line);
      block.names_line = lines.LineNumber();
      if (!lines.Next(line)) break;
      units_text = std::string(line);
      std::vector<std::string_view> names, units;
      // The rows and their header begin with a tab: an empty first field.
      SplitFields(names_text, Separator::Tab, names);
      SplitFields(units_text, Separator::Tab, units);
      if (!names.empty() && names.front().empty()) names.erase(names.begin());
      if (!units.empty() && units.front().empty()) units.erase(units.begin());
      // Gamry's own names: Vf and Vdc are the DC potential (Vdc, where a
      // table has both, as the Mott-Schottky experiment's does), Zphz in
      // degrees; a potential's unit says what it is against ("V vs. Ref.").
      const bool has_vdc = std::find(names.begin(), names.end(), "Vdc") != names.end();
      std::vector<std::string> renamed, unit_text;
      for (std::string_view n : names)
        renamed.emplace_back(n == "Vdc" || n == "Vdc\xC2\xA0" || (n == "Vf" && !has_vdc) ? "Vdc"
                             : n == "Vf"                                                 ? ""
                                         : std::string(n));
      for (std::string_view u : units) {
        const size_t vs = u.find(" vs.");
        unit_text.emplace_back(vs == std::string_view::npos ? u : u.substr(0, vs));
      }
      std::vector<std::string_view> views(renamed.begin(), renamed.end());
      std::vector<std::string_view> unit_views(unit_text.begin(), unit_text.end());
      ChooseColumns(block, views, unit_views, options, lines.File());
      // The rows start with a tab too, which the row reader trims like the names.
      ReadRows(lines, block, Separator::Tab, 0, options);
      if (block.Rows() > 0) tables.blocks.push_back(std::move(block));
      continue;
    }
    if (fields.size() >= 3) {
      tables.metadata.emplace_back(std::string(fields[0]), std::string(fields[2]));
      if (fields[0] == "AREA") {
        double area;
        if (ParseNumber(fields[2], false, area) == NumberParse::Ok && area > 0)
          tables.area = ScaledDecimal(std::string(fields[2]), -4);  // Gamry gives cm²
      }
    }
  }
  for (Block& block : tables.blocks)
    block.notes.insert(block.notes.end(), passed.begin(), passed.end());
}

}  // namespace

extern const Layout kGamryLayout{"Gamry .DTA", Claims, Parse};

}  // namespace cv
