// Keysight IC-CAP measured data (.mdm): "BEGIN_HEADER … END_HEADER" with the
// inputs (type V) and outputs (type C) and "KEY \"value\"" lines, then one
// "BEGIN_DB … END_DB" block per setting of the other inputs, each with
// "ICCAP_VAR name value" lines and a "#vb cbd" names row.
#include <charconv>
#include <cmath>

#include "measured/delimited.h"
#include "measured/layouts/layout.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

bool Claims(std::string_view head) {
  return layout::HasLineStarting(head.substr(0, 4096), "BEGIN_HEADER");
}

// A SPICE number: "37.50n", "1.000u", "1E-06", "27.0000"; the decimal scaled
// once, so that "37.50n" is 3.75e-08 itself.
std::optional<double> SpiceNumber(std::string_view text) {
  text = TrimBlanks(text);
  double value;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  const std::string number(text.data(), end);
  std::string suffix(end, text.data() + text.size());
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (suffix.empty()) return value;
  if (suffix.rfind("meg", 0) == 0) return ScaledDecimal(number, 6);
  switch (suffix[0]) {
    case 'f':
      return ScaledDecimal(number, -15);
    case 'p':
      return ScaledDecimal(number, -12);
    case 'n':
      return ScaledDecimal(number, -9);
    case 'u':
      return ScaledDecimal(number, -6);
    case 'm':
      return ScaledDecimal(number, -3);
    case 'k':
      return ScaledDecimal(number, 3);
    case 'g':
      return ScaledDecimal(number, 9);
    case 't':
      return ScaledDecimal(number, 12);
    default:
      return std::nullopt;
  }
}

std::string Unquote(std::string_view s) {
  s = TrimBlanks(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return std::string(TrimBlanks(s));
}

// Each variable's type as the header declares it: "V", "C", "I", "F", …
using Types = std::vector<std::pair<std::string, std::string>>;

// The header, up to END_HEADER: the variables' types and the values, which
// are the file's metadata.
void ReadHeader(TextLines& lines, FileTables& tables, Types& types) {
  enum { None, Inputs, Outputs, Values } section = None;
  std::vector<std::string_view> fields;
  std::string_view line;
  while (lines.Next(line)) {
    const std::string_view t = TrimBlanks(line);
    if (t.empty() || t.front() == '!') continue;
    if (t == "END_HEADER") return;
    if (t == "ICCAP_INPUTS") {
      section = Inputs;
    } else if (t == "ICCAP_OUTPUTS") {
      section = Outputs;
    } else if (t == "ICCAP_VALUES") {
      section = Values;
    } else if (section == Inputs || section == Outputs) {
      SplitFields(t, Separator::Blanks, fields, 2);
      if (fields.size() == 2) types.emplace_back(fields[0], fields[1]);
    } else if (section == Values) {
      const size_t space = t.find_first_of(" \t");
      if (space != std::string_view::npos)
        tables.metadata.emplace_back(std::string(t.substr(0, space)), Unquote(t.substr(space)));
    }
  }
}

// The names row "#vb cbd" of a block: each variable's role from its declared
// type, then the block's rows.
void ReadTable(std::string_view names_row, TextLines& lines, Block& block, const Types& types,
               const ReadOptions& options) {
  std::vector<std::string_view> fields;
  SplitFields(names_row.substr(1), Separator::Blanks, fields);
  block.names_line = lines.LineNumber();
  std::vector<std::string> names;
  for (std::string_view f : fields) {
    std::string name(f);
    for (const auto& [var, type] : types)
      if (var == f) {
        // A typed name the column rules know: "vb (V)" is a voltage, "cbd (F)" a C.
        name = type == "V"   ? std::string("V (V)")
               : type == "C" ? std::string("C (F)")
               : type == "F" ? std::string("freq (Hz)")
                             : var + " [" + type + "]";
      }
    names.push_back(name);
  }
  std::vector<std::string_view> views(names.begin(), names.end());
  ChooseColumns(block, views, {}, options, lines.File());
  // The variables' own names; a column taken by position may have none.
  for (size_t k = 0; k < block.columns.size(); ++k)
    if (block.field_index[k] < fields.size())
      block.columns[k].name = std::string(fields[block.field_index[k]]);
  ReadRows(lines, block, Separator::Blanks, 0, options);
}

// The temperature (TEMP, °C) and the junction area (MAIN.AD, m²) of the header.
void ReadConditions(FileTables& tables) {
  for (const auto& [key, value] : tables.metadata) {
    if (key == "TEMP") {
      if (const auto celsius = SpiceNumber(value)) tables.temperature = *celsius + 273.15;
    } else if (key == "MAIN.AD") {
      // The drain's junction area, m²; zero where the structure has none.
      if (const auto area = SpiceNumber(value); area && *area > 0) tables.area = *area;
    }
  }
}

void Parse(TextLines& lines, FileTables& tables, const ReadOptions& options) {
  std::string_view line;
  std::vector<std::string_view> fields;
  Types types;
  std::optional<Block> block;
  auto fail = [&](std::string_view t, const char* what) {
    throw EInOutError(lines.File() + ":" + std::to_string(lines.LineNumber()) + ": " +
                      QuoteField(t) + what);
  };
  while (lines.Next(line)) {
    const std::string_view t = TrimBlanks(line);
    if (t.empty() || t.front() == '!') continue;
    if (t == "BEGIN_HEADER") {
      ReadHeader(lines, tables, types);
    } else if (t == "BEGIN_DB") {
      block.emplace();
    } else if (!block) {
      fail(t, " outside a BEGIN_DB block");
    } else if (t.substr(0, 9) == "ICCAP_VAR") {
      SplitFields(t, Separator::Blanks, fields, 3);
      if (fields.size() == 3) {
        block->metadata.emplace_back(std::string(fields[1]), std::string(fields[2]));
        block->label += (block->label.empty() ? "" : ", ") + std::string(fields[1]) + "=" +
                        std::string(fields[2]);
      }
    } else if (t == "END_DB") {
      if (block->Rows() > 0) tables.blocks.push_back(std::move(*block));
      block.reset();
    } else if (t.front() == '#') {
      ReadTable(t, lines, *block, types, options);
    } else {
      fail(t, " is not a row of numbers");
    }
  }
  if (block && block->Rows() > 0) tables.blocks.push_back(std::move(*block));
  ReadConditions(tables);
}

}  // namespace

extern const Layout kIcCapLayout{"IC-CAP .mdm", Claims, Parse};

}  // namespace cv
