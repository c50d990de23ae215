#include "measured/row_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "measured/decimal_number.h"

namespace cv {

RowReader::RowReader(const Block& block, Separator sep, size_t skip, const ReadOptions& options)
    : sep_(sep),
      sep_char_(sep == Separator::Tab         ? '\t'
                : sep == Separator::Semicolon ? ';'
                : sep == Separator::Comma     ? ','
                                              : '\0'),
      skip_(skip),
      limit_(skip + 1) {
  const size_t n = block.columns.size();
  for (size_t k = 0; k < n; ++k) {
    const ColumnInfo& c = block.columns[k];
    index_.push_back(skip + block.field_index[k]);
    limit_ = std::max(limit_, index_.back() + 1);
    double scale = c.scale;
    if (!c.has_unit) {
      if (c.role == Role::Voltage && options.voltage_unit) scale = *options.voltage_unit;
      if ((c.role == Role::Capacitance || c.role == Role::ParallelC || c.role == Role::SeriesC) &&
          options.capacitance_unit)
        scale = *options.capacitance_unit;
    }
    scale_.push_back(scale);
    fill_.push_back(c.role == Role::Frequency);
    role_.push_back(c.role);
  }
  names_fields_ = skip == 0 ? block.names_fields : 0;
  // One field past the names is enough to tell a row that has more.
  split_limit_ = std::max(limit_, names_fields_ + 1);
  last_.assign(n, 0);
  row_.assign(n, 0);
  have_last_.assign(n, false);
  column_of_field_.assign(limit_, -1);
  for (size_t k = 0; k < n; ++k) {
    if (column_of_field_[index_[k]] >= 0) plain_ = false;
    column_of_field_[index_[k]] = static_cast<int>(k);
  }
}

void RowReader::Split(std::string_view trimmed, std::vector<std::string_view>& fields) const {
  SplitFields(trimmed, sep_, fields, split_limit_);
  if (fields.size() == 1 && sep_ != Separator::Blanks)
    SplitFields(trimmed, SeparatorOf(trimmed), fields, split_limit_);
}

RowReader::Outcome RowReader::Read(const std::vector<std::string_view>& fields, bool decimal_comma,
                                   std::vector<Values>& out, Failure& why) {
  // A row starts with a number.
  double lead = 0;
  why.lead = fields.size() > skip_ ? ParseNumber(fields[skip_], decimal_comma, lead)
                                   : NumberParse::NotANumber;
  // "-5 V": a first value that carries its unit.
  if (why.lead == NumberParse::NotANumber && fields.size() > skip_) {
    if (const auto with_unit = NumberWithUnit(fields[skip_], decimal_comma)) {
      why.lead = NumberParse::Ok;
      lead = with_unit->first;
    }
  }
  // Time stamps or a sweep's label before the numbers start a row too; the
  // first field is then read as any other.
  const bool lead_read = why.lead == NumberParse::Ok;
  if (!lead_read && fields.size() > skip_ + 1 && LabelFields(fields, skip_, decimal_comma) > 0)
    why.lead = NumberParse::Ok;
  if (why.lead != NumberParse::Ok)
    return why.lead == NumberParse::NotANumber && fields.size() > skip_ &&
                   IsNotMeasured(fields[skip_])
               ? Outcome::Missing
               : Outcome::NotARow;
  // A value past the named fields: the names do not match the rows, and
  // which field is which cannot be told.
  if (names_fields_ > 0)
    for (size_t i = names_fields_; i < fields.size(); ++i)
      if (!fields[i].empty()) {
        why.beyond_names = true;
        return Outcome::Fault;
      }
  why.beyond_names = false;
  const size_t n = index_.size();
  for (size_t k = 0; k < n; ++k) {
    const size_t index = index_[k];
    if (index >= fields.size() || fields[index].empty()) {
      if (fill_[k] && have_last_[k]) {
        row_[k] = last_[k];
        continue;
      }
      why.column = k;
      why.missing = true;
      return Outcome::Fault;
    }
    std::string_view field = fields[index];
    double column_scale = scale_[k];
    // "1000000 Hz", "1.5 pF": a value that carries its unit, which holds
    // over the column's.
    const size_t space = field.find(' ');
    if (space != std::string_view::npos) {
      bool per_area = false;
      if (const auto f = UnitScale(TrimBlanks(field.substr(space)), role_[k], &per_area);
          f && !per_area) {
        column_scale = *f;
        field = field.substr(0, space);
      }
    }
    double value;
    // The first field was read already to tell a row from a header.
    const NumberParse p = index == skip_ && lead_read ? (value = lead, NumberParse::Ok)
                                                      : ParseNumber(field, decimal_comma, value);
    if (p != NumberParse::Ok) {
      why.column = k;
      why.missing = false;
      why.parse = p;
      why.field = field;
      return Outcome::Fault;
    }
    row_[k] = value * column_scale;
  }
  Commit(out);
  return Outcome::Row;
}

const char* RowReader::ReadPlain(const char* p, const char* end, std::vector<Values>& out) {
  // A line ends at `end` or at its CR or LF.
  auto at_end = [&](const char* q) { return q == end || *q == '\n' || *q == '\r'; };
  // Blanks around a field are not part of it; a tab is, where it separates.
  auto blank = [&](char c) { return c == ' ' || (c == '\t' && sep_char_ != '\t'); };
  for (size_t f = 0; f < limit_; ++f) {
    if (f > 0) {
      // The previous field ended at a separator (or, for blanks, at a blank).
      if (at_end(p)) return nullptr;
      if (sep_char_) {
        if (*p != sep_char_) return nullptr;
        ++p;
      }
      while (p < end && blank(*p)) ++p;
    }
    if (p < end && *p == '"') return nullptr;
    const int k = column_of_field_[f];
    if (k < 0 && f != skip_) {
      // A field that is not read: up to the next separator.
      while (!at_end(p) && (sep_char_ ? *p != sep_char_ : !blank(*p))) ++p;
      continue;
    }
    double value;
    const auto [next, ec] = ParseDecimal(p, end, value);
    if (ec != std::errc() || !std::isfinite(value)) return nullptr;
    p = next;
    if (sep_char_) {
      while (p < end && blank(*p)) ++p;
    } else if (!at_end(p) && !blank(*p)) {
      return nullptr;
    }
    if (k >= 0) row_[static_cast<size_t>(k)] = value * scale_[static_cast<size_t>(k)];
  }
  // What follows the last field read is a separator or the end.
  if (sep_char_ && !at_end(p) && *p != sep_char_) return nullptr;
  // A value in a field past the names: Read() says so.
  if (names_fields_ > 0 && sep_char_)
    for (size_t f = limit_ - 1; !at_end(p); ++p) {
      if (*p == sep_char_)
        ++f;
      else if (!blank(*p) && f >= names_fields_)
        return nullptr;
    }
  Commit(out);
  if (at_end(p)) return p;
  const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
  return lf ? static_cast<const char*>(lf) : end;
}

RowReader::Outcome RowReader::ReadLine(std::string_view trimmed, bool decimal_comma,
                                       std::vector<Values>& out,
                                       std::vector<std::string_view>& fields, Failure& why) {
  if (plain_ && !decimal_comma && ReadPlain(trimmed.data(), trimmed.data() + trimmed.size(), out))
    return Outcome::Row;
  Split(trimmed, fields);
  return Read(fields, decimal_comma, out, why);
}

void RowReader::CarryFrom(const RowReader& other) {
  for (size_t k = 0; k < last_.size(); ++k)
    if (other.have_last_[k]) {
      last_[k] = other.last_[k];
      have_last_[k] = true;
    }
}

}  // namespace cv
