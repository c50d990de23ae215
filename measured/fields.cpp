#include "measured/fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "measured/column_names.h"
#include "measured/decimal_number.h"

namespace cv {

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
  const bool minus =
      field.substr(0, kMinus.size()) == kMinus || field.find(kMinus) != std::string_view::npos;
  const char point = decimal_comma ? ',' : '.';
  const char group = decimal_comma ? '.' : ',';
  const bool has_point = field.find(point) != std::string_view::npos;
  const size_t lead = !field.empty() && (field[0] == '-' || field[0] == '+') ? 1 : 0;
  const std::string_view body = field.substr(lead);
  const bool grouped =
      GroupedInThrees(body, group, point) && (has_point || body.find(group) != body.rfind(group));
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
  for (Role r : {Role::Voltage, Role::Capacitance, Role::ZReal, Role::Conductance, Role::Frequency,
                 Role::ZPhase})
    if (const auto f = UnitScale(unit, r)) return std::pair{value, *f};
  return std::nullopt;
}

namespace {

bool IsNumber(std::string_view field, bool decimal_comma) {
  double ignored;
  return ParseNumber(field, decimal_comma, ignored) == NumberParse::Ok ||
         NumberWithUnit(field, decimal_comma);
}

}  // namespace

bool IsRowLabel(std::string_view field) {
  field = TrimBlanks(field);
  if (field.empty()) return false;
  std::string lower(field);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* label : {"fwd", "rev", "forward", "reverse", "up", "down"})
    if (lower == label) return true;
  // "10:05:01 PM": the clock's half of the day.
  if (lower.size() > 3 && (lower.ends_with(" am") || lower.ends_with(" pm")))
    lower.resize(lower.size() - 3);
  if (!std::isdigit(static_cast<unsigned char>(lower[0]))) return false;
  size_t digits = 0, marks = 0, colons = 0, dots = 0;
  for (char c : lower) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (c == '-' || c == ':' || c == 't' || c == '/' || c == '.' || c == ' ' || c == 'z' ||
               c == '+') {
      marks += c == ':' || c == 't' || c == '/' || (c == '-' && digits > 0);
      colons += c == ':';
      dots += c == '.';
    } else {
      return false;
    }
  }
  // A date, a date and time, or a time of day alone ("10:05"); "27.02.2024"
  // too, which no number is (one point at most, or groups of three).
  const bool dotted_date = dots == 2 && colons == 0 && digits >= 6 && digits <= 8 &&
                           lower.find('.') <= 2 && lower.size() - lower.rfind('.') >= 3;
  return (digits >= 4 && marks >= 2) || (digits >= 3 && colons >= 1) || dotted_date;
}

size_t LabelFields(const std::vector<std::string_view>& fields, size_t from, bool decimal_comma) {
  for (size_t k = from; k < fields.size() && k < from + 3; ++k) {
    if (!IsRowLabel(fields[k])) return 0;
    if (k + 1 < fields.size() && IsNumber(fields[k + 1], decimal_comma)) return k + 1 - from;
  }
  return 0;
}

bool IsNumericRow(const std::vector<std::string_view>& fields, bool decimal_comma) {
  if (fields.empty()) return false;
  if (IsNumber(fields[0], decimal_comma)) return true;
  return LabelFields(fields, 0, decimal_comma) > 0;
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

}  // namespace cv
