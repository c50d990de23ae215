#include "measured/delimited.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "measured/bulk_rows.h"
#include "measured/decimal_number.h"
#include "measured/row_reader.h"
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
      if (!IsEssential(info.role)) {  // a column we could do without, named if it is missed
        block.unknown_units.push_back(
            QuoteField(index < names.size() ? names[index] : std::string_view(info.unit)));
        return;
      }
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
        if (why.beyond_names) {
          std::vector<std::string_view> all;
          SplitFields(trimmed, sep, all);
          while (!all.empty() && all.back().empty()) all.pop_back();
          Fail(lines.File(), lines.LineNumber(),
               "the row has " + std::to_string(all.size()) + " fields where the names row (line " +
                   std::to_string(block.names_line) + ") has " +
                   std::to_string(block.names_fields) + ": which value is which cannot be told");
        }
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

// Whether the row `trimmed` is one of `block`'s table (a row, or one its
// reader stops at with an error): else a new table starts with it, and
// reading it into `block` would not get past it.
bool RowOf(const Block& block, std::string_view trimmed, Separator sep,
           const ReadOptions& options) {
  RowReader reader(block, sep, 0, options);
  std::vector<std::string_view> fields;
  std::vector<Values> scratch(reader.Columns());
  RowReader::Failure why;
  reader.Split(trimmed, fields);
  return reader.Read(fields, block.decimal_comma, scratch, why) != RowReader::Outcome::NotARow;
}

// Whether `text` is a "key: value" line (or "key = value", "key<TAB>value").
bool IsMetadataLine(std::string_view text) {
  const auto [key, value] = SplitMetadata(text);
  return !key.empty() && !value.empty();
}

// Whether a "key: value" line between rows states a value ("Step: 2",
// "Temperature: 310 K", "f = 1 MHz"), which starts a sub-table; a status
// ("Warning: range changed", "Note: paused") is text in the table.
bool StatesAValue(std::string_view text) {
  const auto pair = SplitMetadata(text);
  const std::string& v = pair.second;
  if (pair.first.empty() || v.empty()) return false;
  size_t i = v[0] == '+' || v[0] == '-' ? 1 : 0;
  if (i < v.size() && v[i] == '.') ++i;
  return i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]));
}

// Where a line that is no row of numbers holds a number past the double
// range in a row's place ("1e999,1e-12"): the field, so that it is an error
// naming its line and never a names row. -1 elsewhere.
int OverflowField(const std::vector<std::string_view>& fields, bool decimal_comma) {
  size_t from = 0;
  while (from < fields.size() && from < 3 && IsRowLabel(fields[from])) ++from;
  int first_overflow = -1;
  bool others_numbers = true;
  for (size_t i = from; i < fields.size(); ++i) {
    double value;
    const NumberParse p = ParseNumber(fields[i], decimal_comma, value);
    if (p == NumberParse::OutOfRange) {
      if (first_overflow < 0) first_overflow = static_cast<int>(i);
    } else if (p != NumberParse::Ok && !NumberWithUnit(fields[i], decimal_comma) &&
               !fields[i].empty() && !IsNotMeasured(fields[i])) {
      others_numbers = false;
    }
  }
  if (first_overflow < 0) return -1;
  return static_cast<size_t>(first_overflow) == from || others_numbers ? first_overflow : -1;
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
  // "# Frequency: 1 kHz": comment lines that state a value are the next
  // table's header as much as plain ones.
  Metadata commented;
  while (lines.Next(line)) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty()) continue;
    if (trimmed.front() == '#') {
      comment = std::string(
          TrimBlanks(trimmed.substr(trimmed.find_first_not_of('#') == std::string_view::npos
                                        ? trimmed.size()
                                        : trimmed.find_first_not_of('#'))));
      comment_line = lines.LineNumber();
      if (IsMetadataLine(comment)) commented.push_back(SplitMetadata(comment));
      continue;
    }
    const Separator sep = SeparatorOf(trimmed);
    SplitFields(trimmed, sep, fields);
    // A row whose first value was not measured ("NaN,1e-12") is a row all the same.
    const bool not_measured =
        !header.lines.empty() && fields.size() > 1 && IsNotMeasured(fields[0]);
    const bool comma = UsesDecimalComma(fields, sep);
    if (!not_measured && !IsNumericRow(fields, comma) &&
        !IsNumericRow(fields, sep == Separator::Semicolon)) {
      // "1e999,1e-12" in a row's place: an error, not the next names row.
      if (const int at = OverflowField(fields, comma); at >= 0)
        throw EInOutError(lines.File() + ":" + std::to_string(lines.LineNumber()) + ": column " +
                          std::to_string(at + 1) + ": " +
                          QuoteField(fields[static_cast<size_t>(at)]) +
                          " is beyond the double range");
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
    const bool goes_on = !tables.blocks.empty() && sep == last_sep &&
                         RowOf(tables.blocks.back(), trimmed, sep, options);
    if (goes_on && header.lines.size() == 1 && header.lines[0] == tables.blocks.back().names_text) {
      ReadRows(lines, tables.blocks.back(), sep, 0, options);
      header = {};
      continue;
    }
    if (goes_on && !(!header.lines.empty() && NamesColumns(header.lines.back(), sep)) &&
        !(header.lines.size() >= 2 && NamesColumns(header.lines[header.lines.size() - 2], sep))) {
      // Lines between rows that name no columns never replace the names
      // above: "key: value" lines start a sub-table with the same columns,
      // any other text ("Compliance reached") is passed over with a note.
      Block& previous = tables.blocks.back();
      Metadata metadata;
      for (auto& pair : commented)
        if (StatesAValue(pair.first + ": " + pair.second)) metadata.push_back(std::move(pair));
      commented.clear();
      for (size_t k = 0; k < header.lines.size(); ++k) {
        if (StatesAValue(header.lines[k])) {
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
        block.names_fields = previous.names_fields;
        block.unknown_units = previous.unknown_units;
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
      // Counted where names and rows split alike: blanks inside names
      // ("Bias (V)") make no count under blank separators.
      if (SeparatorOf(names_text) == sep && sep != Separator::Blanks && !options.columns) {
        size_t count = names.size();
        while (count > 0 && names[count - 1].empty()) --count;
        block.names_fields = count;
      }
    }
    block.metadata = std::move(commented);
    commented.clear();
    for (const std::string& meta : header.lines) block.metadata.push_back(SplitMetadata(meta));
    // The first header is the file's as well as its sub-table's.
    if (tables.blocks.empty()) tables.metadata = block.metadata;
    ChooseColumns(block, names, units, options, lines.File());
    ReadRows(lines, block, sep, 0, options);
    header = {};
    if (block.Rows() > 0) {
      tables.blocks.push_back(std::move(block));
      last_sep = sep;
    } else if (std::string_view skipped; lines.Next(skipped)) {
      // A line that looks like a row but that its own table cannot take (a
      // label before numbers under another decimal separator): header text,
      // so that reading goes on past it rather than round it forever.
      header.lines.emplace_back(TrimBlanks(skipped));
      header.numbers.push_back(lines.LineNumber());
    }
  }
}

}  // namespace cv
