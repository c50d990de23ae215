#include "analysis/delimited.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

NumberParse ParseNumber(std::string_view field, bool decimal_comma, double& value) {
  char buffer[64];
  if (decimal_comma && field.find(',') != std::string_view::npos) {
    if (field.size() >= sizeof buffer) return NumberParse::NotANumber;
    std::copy(field.begin(), field.end(), buffer);
    std::replace(buffer, buffer + field.size(), ',', '.');
    field = std::string_view(buffer, field.size());
  }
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

bool IsNumericRow(const std::vector<std::string_view>& fields, bool decimal_comma) {
  double ignored;
  return !fields.empty() && ParseNumber(fields[0], decimal_comma, ignored) == NumberParse::Ok;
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
  auto first_free = [&]() {
    size_t i = 0;
    while (i < taken.size() && taken[i]) ++i;
    if (i == taken.size()) taken.push_back(false);
    taken[i] = true;
    return i;
  };
  // Impedance sub-tables at one potential each name no voltage: the block's
  // own header gives it.
  const bool impedance_table = has(Role::Frequency) && has_c && !names.empty();
  if (!has(Role::Voltage) && !impedance_table) {
    const size_t i = first_free();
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

void ReadRows(TextLines& lines, Block& block, Separator sep, size_t skip,
              const ReadOptions& options) {
  RowReader reader(block, sep, skip, options);
  block.values.assign(reader.Columns(), {});
  std::vector<std::string_view> fields;
  RowReader::Failure why;
  bool first = true;
  // Lines before the bulk reader is tried again: it stops at lines it leaves
  // to this loop, and a file of such lines must not have it start over on
  // every one, so the wait doubles each time it reads nothing.
  size_t wait = 0, backoff = 1;
  std::string_view line;
  while (true) {
    if (!first && wait == 0 && !options.line_by_line) {
      if (ReadPlainRows(lines, reader, block.decimal_comma, block.values) > 0) {
        backoff = 1;
      } else {
        backoff = std::min<size_t>(backoff * 2, size_t{1} << 20);
        wait = backoff;
      }
    }
    if (wait > 0) --wait;
    if (!lines.Next(line)) return;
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
      // large file is not copied as its columns grow.
      const size_t rows = lines.RemainingHint() / (line.size() + 1);
      const size_t guess = std::min<size_t>(rows + rows / 4 + 64, size_t{1} << 27);
      for (auto& column : block.values) column.reserve(guess);
    }
    first = false;
  }
}

namespace {

// The header lines of one block: metadata, then names (and units).
struct Header {
  std::vector<std::string> lines;
  std::vector<size_t> numbers;
};

}  // namespace

void ParseDelimited(TextLines& lines, FileTables& tables, const ReadOptions& options) {
  std::vector<std::string_view> fields, names, units;
  Header header;
  std::string_view line;
  bool first_block = true;
  while (lines.Next(line)) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const Separator sep = SeparatorOf(trimmed);
    SplitFields(trimmed, sep, fields);
    if (!IsNumericRow(fields, UsesDecimalComma(fields, sep)) &&
        !IsNumericRow(fields, sep == Separator::Semicolon)) {
      header.lines.emplace_back(trimmed);
      header.numbers.push_back(lines.LineNumber());
      // A header without rows is no table: keep its size bounded.
      if (header.lines.size() > 100000)
        throw EInOutError(lines.File() + ":" + std::to_string(lines.LineNumber()) +
                          ": no rows of numbers in the first 100000 lines");
      continue;
    }
    lines.Unread();
    // The names row is the last header line; a units row may stand under it.
    Block block;
    names.clear();
    units.clear();
    std::string names_text, units_text;
    if (!header.lines.empty()) {
      std::vector<std::string_view> last;
      SplitFields(header.lines.back(), SeparatorOf(header.lines.back()), last);
      if (IsUnitsRow(last) && header.lines.size() >= 2) {
        units_text = header.lines.back();
        header.lines.pop_back();
        header.numbers.pop_back();
      }
      names_text = header.lines.back();
      block.names_line = header.numbers.back();
      header.lines.pop_back();
      header.numbers.pop_back();
      // A lone "key: value" line is metadata, not names.
      SplitFields(names_text, SeparatorOf(names_text), names);
      if (!units_text.empty()) SplitFields(units_text, SeparatorOf(units_text), units);
    }
    for (const std::string& meta : header.lines) block.metadata.push_back(SplitMetadata(meta));
    // The first header is the file's as well as its sub-table's.
    if (first_block) tables.metadata = block.metadata;
    ChooseColumns(block, names, units, options, lines.File());
    ReadRows(lines, block, sep, 0, options);
    if (block.Rows() > 0) tables.blocks.push_back(std::move(block));
    first_block = false;
    header = {};
  }
}

}  // namespace cv
