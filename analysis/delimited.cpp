#include "analysis/delimited.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "analysis/bulk_rows.h"
#include "analysis/decimal_number.h"
#include "analysis/row_reader.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

[[noreturn]] void Fail(const std::string& file, size_t line, const std::string& what) {
  throw EInOutError(file + ":" + std::to_string(line) + ": " + what);
}

bool IsEssential(Role r) {
  return r == Role::Voltage || r == Role::Capacitance || r == Role::ParallelC || r == Role::SeriesC;
}

}  // namespace

Separator SeparatorOf(std::string_view line) {
  const size_t at = line.find_first_of("\t;,");
  if (at == std::string_view::npos) return Separator::Blanks;
  if (line[at] == '\t') return Separator::Tab;
  if (line.find('\t', at) != std::string_view::npos) return Separator::Tab;
  if (line[at] == ';' || line.find(';', at) != std::string_view::npos) return Separator::Semicolon;
  return Separator::Comma;
}

void SplitFields(std::string_view line, Separator sep, std::vector<std::string_view>& fields,
                 size_t limit) {
  fields.clear();
  if (sep == Separator::Blanks) {
    size_t i = 0;
    while (i < line.size() && fields.size() < limit) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      const size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return;
  }
  const char c = sep == Separator::Tab ? '\t' : sep == Separator::Semicolon ? ';' : ',';
  size_t start = 0;
  while (true) {
    size_t end;
    std::string_view field;
    const size_t lead = line.find_first_not_of(' ', start);
    if (lead != std::string_view::npos && line[lead] == '"') {
      // A quoted field may hold the separator.
      const size_t close = line.find('"', lead + 1);
      end = close == std::string_view::npos ? std::string_view::npos : line.find(c, close);
      field = close == std::string_view::npos ? line.substr(lead + 1)
                                              : line.substr(lead + 1, close - lead - 1);
    } else {
      end = line.find(c, start);
      field = TrimBlanks(line.substr(start, end == std::string_view::npos ? end : end - start));
    }
    fields.push_back(field);
    if (end == std::string_view::npos) break;
    if (fields.size() == limit) return;
    start = end + 1;
  }
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
}

namespace {

// Whether `digits` (no sign) groups its integer part in threes with `group`
// and has at most one `point` after the groups: "1.000.000,5" with '.' and ','.
bool GroupedInThrees(std::string_view digits, char group, char point) {
  const size_t end = std::min(digits.find(point), digits.find_first_of("eE"));
  const std::string_view whole = digits.substr(0, end);
  if (whole.find(group) == std::string_view::npos) return false;
  size_t run = 0, groups = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    const char c = whole[i];
    if (c == group) {
      if (run == 0 || (groups == 0 ? run > 3 : run != 3)) return false;
      ++groups;
      run = 0;
    } else if (c >= '0' && c <= '9') {
      ++run;
    } else {
      return false;
    }
  }
  return run == 3;
}

// The number in `field` rewritten into `buffer` as plain "-1000.5": a
// U+2212 minus sign as '-', the decimal comma as a point, and digits grouped
// in threes ("1.000,5" with a decimal comma, "1,000.5" without) joined. A
// grouping is taken only where it cannot be a decimal point: with the other
// separator after it, or in more than one group. Returns `field` unchanged
// where nothing applies, and an empty view where it does not fit.
std::string_view Normalized(std::string_view field, bool decimal_comma, char (&buffer)[64]) {
  static constexpr std::string_view kMinus = "\xE2\x88\x92";
  const bool minus = field.substr(0, kMinus.size()) == kMinus ||
                     field.find(kMinus) != std::string_view::npos;
  const char point = decimal_comma ? ',' : '.';
  const char group = decimal_comma ? '.' : ',';
  const bool has_point = field.find(point) != std::string_view::npos;
  const size_t lead = !field.empty() && (field[0] == '-' || field[0] == '+') ? 1 : 0;
  const std::string_view body = field.substr(lead);
  const bool grouped =
      GroupedInThrees(body, group, point) &&
      (has_point || body.find(group) != body.rfind(group));
  if (!minus && !grouped && !(decimal_comma && has_point)) return field;
  size_t n = 0;
  for (size_t i = 0; i < field.size(); ++i) {
    if (n + 1 >= sizeof buffer) return {};
    if (field.substr(i, kMinus.size()) == kMinus) {
      buffer[n++] = '-';
      i += kMinus.size() - 1;
    } else if (grouped && field[i] == group) {
      // A thousands separator: dropped.
    } else {
      buffer[n++] = field[i] == point ? '.' : field[i];
    }
  }
  return std::string_view(buffer, n);
}

}  // namespace

NumberParse ParseNumber(std::string_view field, bool decimal_comma, double& value) {
  char buffer[64];
  field = Normalized(field, decimal_comma, buffer);
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty() || field.front() == '+') return NumberParse::NotANumber;
  // Correctly rounded like std::from_chars, and several times faster.
  const auto [end, ec] = ParseDecimal(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) return NumberParse::NotANumber;
  if (std::isnan(value)) return NumberParse::NotANumber;
  if (std::isinf(value)) {
    // A written infinity is no measurement; a number past the double range is out of it.
    const char c = field.front() == '-' ? (field.size() > 1 ? field[1] : '\0') : field.front();
    return c == 'i' || c == 'I' ? NumberParse::NotANumber : NumberParse::OutOfRange;
  }
  return NumberParse::Ok;
}

bool IsNotMeasured(std::string_view field) {
  if (!field.empty() && (field.front() == '-' || field.front() == '+')) field.remove_prefix(1);
  std::string f;
  for (char c : field) f += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return f == "nan" || f == "inf" || f == "infinity" || f == "1.#inf" || f == "1.#qnan" ||
         f == "1.#ind" || f.rfind("nan(", 0) == 0;
}

std::optional<std::pair<double, double>> NumberWithUnit(std::string_view field,
                                                        bool decimal_comma) {
  const size_t space = field.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  double value;
  if (ParseNumber(field.substr(0, space), decimal_comma, value) != NumberParse::Ok)
    return std::nullopt;
  const std::string_view unit = TrimBlanks(field.substr(space));
  for (Role r : {Role::Voltage, Role::Capacitance, Role::ZReal, Role::Conductance,
                 Role::Frequency, Role::ZPhase})
    if (const auto f = UnitScale(unit, r)) return std::pair{value, *f};
  return std::nullopt;
}

bool IsNumericRow(const std::vector<std::string_view>& fields, bool decimal_comma) {
  double ignored;
  return !fields.empty() && (ParseNumber(fields[0], decimal_comma, ignored) == NumberParse::Ok ||
                             NumberWithUnit(fields[0], decimal_comma));
}

bool UsesDecimalComma(const std::vector<std::string_view>& fields, Separator sep) {
  if (sep == Separator::Semicolon) return true;
  if (sep == Separator::Comma) return false;
  bool comma = false;
  for (std::string_view f : fields) {
    if (f.find('.') != std::string_view::npos) return false;
    if (f.find(',') != std::string_view::npos) comma = true;
  }
  return comma;
}

void ChooseColumns(Block& block, const std::vector<std::string_view>& names,
                   const std::vector<std::string_view>& units, const ReadOptions& options,
                   const std::string& file) {
  block.columns.clear();
  block.field_index.clear();
  std::vector<ColumnInfo> infos;
  for (size_t i = 0; i < names.size(); ++i)
    infos.push_back(ClassifyColumn(names[i], i < units.size() ? units[i] : std::string_view{}));
  auto keep = [&](size_t index, ColumnInfo info) {
    if (info.unknown_unit) {
      if (!IsEssential(info.role)) return;  // a column we could do without
      Fail(file, block.names_line,
           "column " + std::to_string(index + 1) + ": unknown unit in " +
               QuoteField(index < names.size() ? names[index] : std::string_view(info.unit)));
    }
    block.columns.push_back(std::move(info));
    block.field_index.push_back(index);
  };
  // A column chosen by position keeps the unit its name gives.
  auto positional = [&](size_t index, Role role) {
    ColumnInfo info;
    if (index < infos.size()) info = infos[index];
    if (info.role != role && !(role == Role::Capacitance &&
                               (info.role == Role::ParallelC || info.role == Role::SeriesC))) {
      const std::string unit = info.unit;
      info.role = role;
      info.scale = 1;
      info.negated = false;
      info.unknown_unit = false;
      if (!unit.empty()) {
        bool per_area = false;
        if (const auto s = UnitScale(unit, role, &per_area)) {
          info.scale = *s;
          info.per_area = per_area;
        } else {
          info.unknown_unit = true;
        }
      }
    }
    return info;
  };
  if (options.columns) {
    const size_t v = static_cast<size_t>(options.columns->first - 1);
    const size_t c = static_cast<size_t>(options.columns->second - 1);
    keep(v, positional(v, Role::Voltage));
    keep(c, positional(c, Role::Capacitance));
    for (size_t i = 0; i < infos.size(); ++i)
      if (infos[i].role == Role::Frequency && i != v && i != c) {
        keep(i, infos[i]);
        break;
      }
    return;
  }
  std::vector<bool> taken(std::max<size_t>(names.size(), 2), false);
  std::vector<Role> seen;
  for (size_t i = 0; i < infos.size(); ++i) {
    const Role r = infos[i].role;
    if (r == Role::None || std::find(seen.begin(), seen.end(), r) != seen.end()) continue;
    seen.push_back(r);
    taken[i] = true;
    keep(i, infos[i]);
  }
  auto has = [&](Role r) { return std::find(seen.begin(), seen.end(), r) != seen.end(); };
  const bool has_c = has(Role::Capacitance) || has(Role::ParallelC) || has(Role::SeriesC) ||
                     has(Role::ZImag) || (has(Role::ZModulus) && has(Role::ZPhase));
  // What the names do not say is taken by position: the first free columns,
  // each with the unit its own name gives.
  // A counter or a time is never taken; where the names say nothing at all
  // (no names row), the first free column is.
  auto first_free = [&]() {
    size_t i = 0;
    while (i < taken.size() && (taken[i] || (i < infos.size() && IsCounterOrTime(infos[i])))) ++i;
    if (i == taken.size()) taken.push_back(false);
    taken[i] = true;
    return i;
  };
  // A column whose unit is a voltage is the voltage the names do not give.
  auto voltage_by_unit = [&]() -> std::optional<size_t> {
    for (size_t i = 0; i < infos.size(); ++i)
      if (!taken[i] && infos[i].role == Role::None && !infos[i].unit.empty() &&
          UnitScale(infos[i].unit, Role::Voltage)) {
        taken[i] = true;
        return i;
      }
    return std::nullopt;
  };
  // Impedance sub-tables at one potential each name no voltage: the block's
  // own header gives it.
  const bool impedance_table = has(Role::Frequency) && has_c && !names.empty();
  if (!has(Role::Voltage) && !impedance_table) {
    const auto by_unit = voltage_by_unit();
    const size_t i = by_unit ? *by_unit : first_free();
    if (!infos.empty() && i >= infos.size())
      Fail(file, block.names_line,
           "no voltage column (name it Voltage, V, Bias, E or Potential, or give the columns)");
    const ColumnInfo info = positional(i, Role::Voltage);
    if (info.unknown_unit)
      Fail(file, block.names_line,
           "column " + std::to_string(i + 1) + ": unknown unit in " +
               QuoteField(i < names.size() ? names[i] : std::string_view(info.unit)));
    block.columns.insert(block.columns.begin(), info);
    block.field_index.insert(block.field_index.begin(), i);
  }
  if (!has_c) {
    const size_t i = first_free();
    keep(i, positional(i, Role::Capacitance));
  }
}

namespace {

void ReadRowsOnce(TextLines& lines, Block& block, Separator sep, size_t skip,
                  const ReadOptions& options) {
  RowReader reader(block, sep, skip, options);
  // A block that already holds rows goes on after lines of text.
  if (block.values.size() != reader.Columns()) block.values.assign(reader.Columns(), {});
  std::vector<std::string_view> fields;
  RowReader::Failure why;
  bool first = block.Rows() == 0;
  // The bulk reader starts after a line of this call: a line given back to
  // `lines` (as the caller may have) is read by Next() alone.
  bool read_one = false;
  // Lines before the bulk reader is tried again: it stops at lines it leaves
  // to this loop, and a file of such lines must not have it start over on
  // every one, so the wait doubles each time it reads nothing.
  size_t wait = 0, backoff = 1;
  std::string_view line;
  while (true) {
    if (read_one && !first && wait == 0 && !options.line_by_line) {
      if (ReadPlainRows(lines, reader, block.decimal_comma, block.values) > 0) {
        backoff = 1;
      } else {
        backoff = std::min<size_t>(backoff * 2, size_t{1} << 20);
        wait = backoff;
      }
    }
    if (wait > 0) --wait;
    if (!lines.Next(line)) return;
    read_one = true;
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    reader.Split(trimmed, fields);
    if (first) {
      block.decimal_comma = UsesDecimalComma(fields, sep);
      block.first_line = lines.LineNumber();
    }
    switch (reader.Read(fields, block.decimal_comma, block.values, why)) {
      case RowReader::Outcome::Row:
        break;
      case RowReader::Outcome::Missing:
        // As any other column's NaN: a row of the table all the same.
        Fail(lines.File(), lines.LineNumber(),
             "column " + std::to_string(skip + 1) + ": " + QuoteField(fields[skip]) +
                 " is not a number");
      case RowReader::Outcome::NotARow:
        // A number too large is an error, not the next header.
        if (why.lead == NumberParse::OutOfRange)
          Fail(lines.File(), lines.LineNumber(),
               "column " + std::to_string(skip + 1) + ": " + QuoteField(fields[skip]) +
                   " is beyond the double range");
        // Not a row: the caller decides what the line is.
        lines.Unread();
        return;
      case RowReader::Outcome::Fault:
        Fail(lines.File(), lines.LineNumber(),
             "column " + std::to_string(reader.FieldNumber(why.column)) +
                 (why.missing
                      ? " is missing (the line has " + std::to_string(fields.size() - skip) + ")"
                      : ": " + QuoteField(why.field) +
                            (why.parse == NumberParse::OutOfRange ? " is beyond the double range"
                                                                  : " is not a number")));
    }
    if (first) {
      // Room for the rows the rest of the file can hold, judged by this one
      // with a quarter to spare (pages never written cost nothing), so that a
      // large file is not copied as its columns grow. What a short block
      // leaves unused is given back when it ends.
      const size_t rows = lines.RemainingHint() / (line.size() + 1);
      const size_t guess = std::min<size_t>(rows + rows / 4 + 64, size_t{1} << 27);
      for (auto& column : block.values) column.reserve(guess);
    }
    first = false;
  }
}

// A block's columns no larger than twice their rows: a file of many short
// blocks must not hold a reservation for the rest of the file per block.
void ReleaseUnused(Block& block) {
  for (auto& column : block.values)
    if (column.capacity() > 2 * column.size() + 4096) column.shrink_to_fit();
}

}  // namespace

void ReadRows(TextLines& lines, Block& block, Separator sep, size_t skip,
              const ReadOptions& options) {
  ReadRowsOnce(lines, block, sep, skip, options);
  ReleaseUnused(block);
}

namespace {

// The header lines of one block: metadata, then names (and units).
struct Header {
  std::vector<std::string> lines;
  std::vector<size_t> numbers;
};

}  // namespace

namespace {

// Whether `text`, split as the rows are, names columns: two fields or more,
// one of them a column this reader knows ("Bias (V)", "Cp", "Freq").
bool NamesColumns(std::string_view text, Separator row_sep) {
  std::vector<std::string_view> cells;
  SplitFields(text, row_sep, cells);
  if (cells.size() < 2) return false;
  for (std::string_view cell : cells)
    if (ClassifyColumn(cell).role != Role::None) return true;
  return false;
}

// Whether `text` is a "key: value" line (or "key = value", "key<TAB>value").
bool IsMetadataLine(std::string_view text) {
  const auto [key, value] = SplitMetadata(text);
  return !key.empty() && !value.empty();
}

}  // namespace

void ParseDelimited(TextLines& lines, FileTables& tables, const ReadOptions& options) {
  std::vector<std::string_view> fields, names, units;
  Header header;
  std::string_view line;
  Separator last_sep = Separator::Blanks;
  // The last comment line right before where rows may start: "#,V,C (F)"
  // names the columns in some exports.
  std::string comment;
  size_t comment_line = 0;
  while (lines.Next(line)) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty()) continue;
    if (trimmed.front() == '#') {
      comment = std::string(trimmed.substr(trimmed.find_first_not_of('#') == std::string_view::npos
                                               ? trimmed.size()
                                               : trimmed.find_first_not_of('#')));
      comment_line = lines.LineNumber();
      continue;
    }
    const Separator sep = SeparatorOf(trimmed);
    SplitFields(trimmed, sep, fields);
    // A row whose first value was not measured ("NaN,1e-12") is a row all the same.
    const bool not_measured = !header.lines.empty() && fields.size() > 1 &&
                              IsNotMeasured(fields[0]);
    if (!not_measured && !IsNumericRow(fields, UsesDecimalComma(fields, sep)) &&
        !IsNumericRow(fields, sep == Separator::Semicolon)) {
      header.lines.emplace_back(trimmed);
      header.numbers.push_back(lines.LineNumber());
      comment.clear();
      // A header without rows is no table: keep its size bounded.
      if (header.lines.size() > 100000)
        throw EInOutError(lines.File() + ":" + std::to_string(lines.LineNumber()) +
                          ": no rows of numbers in the first 100000 lines");
      continue;
    }
    lines.Unread();
    if (tables.blocks.empty() && header.lines.empty() && !comment.empty() &&
        NamesColumns(comment, sep)) {
      std::vector<std::string_view> cells;
      SplitFields(comment, sep, cells);
      if (cells.size() == fields.size()) {
        header.lines.push_back(comment);
        header.numbers.push_back(comment_line);
      }
    }
    comment.clear();
    // The names row again with nothing else (an export that repeats it on
    // every page): the same table goes on.
    if (!tables.blocks.empty() && header.lines.size() == 1 && sep == last_sep &&
        header.lines[0] == tables.blocks.back().names_text) {
      ReadRows(lines, tables.blocks.back(), sep, 0, options);
      header = {};
      continue;
    }
    if (!tables.blocks.empty() && sep == last_sep &&
        !(!header.lines.empty() && NamesColumns(header.lines.back(), sep)) &&
        !(header.lines.size() >= 2 && NamesColumns(header.lines[header.lines.size() - 2], sep))) {
      // Lines between rows that name no columns never replace the names
      // above: "key: value" lines start a sub-table with the same columns,
      // any other text ("Compliance reached") is passed over with a note.
      Block& previous = tables.blocks.back();
      Metadata metadata;
      for (size_t k = 0; k < header.lines.size(); ++k) {
        if (IsMetadataLine(header.lines[k])) {
          metadata.push_back(SplitMetadata(header.lines[k]));
        } else if (previous.text_lines++ == 0) {
          previous.first_text_line = header.numbers[k];
          previous.first_text = header.lines[k];
        }
      }
      if (metadata.empty()) {
        ReadRows(lines, previous, sep, 0, options);
      } else {
        Block block;
        block.columns = previous.columns;
        block.field_index = previous.field_index;
        block.names_line = previous.names_line;
        block.metadata = std::move(metadata);
        ReadRows(lines, block, sep, 0, options);
        if (block.Rows() > 0) tables.blocks.push_back(std::move(block));
      }
      header = {};
      continue;
    }
    // The names row is the last header line; a units row may stand under it.
    Block block;
    names.clear();
    units.clear();
    std::string names_text, units_text;
    if (!header.lines.empty()) {
      std::vector<std::string_view> last, above;
      SplitFields(header.lines.back(), SeparatorOf(header.lines.back()), last);
      if (header.lines.size() >= 2) {
        const std::string& line_above = header.lines[header.lines.size() - 2];
        SplitFields(line_above, SeparatorOf(line_above), above);
      }
      if (header.lines.size() >= 2 && (IsUnitsRow(last) || IsUnitsRowUnder(last, above))) {
        units_text = header.lines.back();
        header.lines.pop_back();
        header.numbers.pop_back();
      }
      names_text = header.lines.back();
      block.names_line = header.numbers.back();
      if (units_text.empty()) block.names_text = names_text;
      header.lines.pop_back();
      header.numbers.pop_back();
      // A lone "key: value" line is metadata, not names.
      SplitFields(names_text, SeparatorOf(names_text), names);
      if (!units_text.empty()) SplitFields(units_text, SeparatorOf(units_text), units);
    }
    for (const std::string& meta : header.lines) block.metadata.push_back(SplitMetadata(meta));
    // The first header is the file's as well as its sub-table's.
    if (tables.blocks.empty()) tables.metadata = block.metadata;
    ChooseColumns(block, names, units, options, lines.File());
    ReadRows(lines, block, sep, 0, options);
    if (block.Rows() > 0) {
      tables.blocks.push_back(std::move(block));
      last_sep = sep;
    }
    header = {};
  }
}

}  // namespace cv
