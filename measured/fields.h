// Fields of a delimited line and the numbers in them: separators, splitting,
// and locale-free number reading with the forms instruments and spreadsheets
// write. What every text layout shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace cv {

enum class Separator { Tab, Semicolon, Comma, Blanks };

// A tab anywhere makes a tab line; else a semicolon; else a comma; else blanks.
// Safe to call concurrently.
Separator SeparatorOf(std::string_view line);

// Splits `line` into trimmed fields, stopping after `limit`; a separator at
// the end adds none; "quoted" fields lose their quotes.
// Safe to call concurrently on different arguments.
void SplitFields(std::string_view line, Separator sep, std::vector<std::string_view>& fields,
                 size_t limit = SIZE_MAX);

// `s` without the spaces and tabs around it. Safe to call concurrently.
inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

enum class NumberParse { Ok, NotANumber, OutOfRange };

// A decimal number, locale-free and correctly rounded; "," is the decimal
// point when `decimal_comma`. Values too small for a double become zero or
// subnormal; too large ones, infinities and NaNs are refused.
// Safe to call concurrently on different arguments.
NumberParse ParseNumber(std::string_view field, bool decimal_comma, double& value);

// Whether `field` is what instruments write for a value they did not
// measure: NaN or an infinity, in any case and sign ("nan", "-Inf", "1.#INF").
// Safe to call concurrently.
bool IsNotMeasured(std::string_view field);

// The number and the factor of its unit in a field such as "-5 V", "1.5 pF"
// or "100 kHz": a number, one blank, and a unit of a voltage, capacitance,
// impedance, conductance, frequency or phase; nullopt for anything else. Safe to call concurrently.
std::optional<std::pair<double, double>> NumberWithUnit(std::string_view field, bool decimal_comma);

// Whether the row's first field reads as a number (with or without its unit).
// Safe to call concurrently.
bool IsNumericRow(const std::vector<std::string_view>& fields, bool decimal_comma);

// A time stamp ("2024-02-27T10:05:00.850", "2/27/2024", "10:05:01 PM") or a
// sweep's label ("fwd", "rev", "up"): the text an LCR meter's log writes
// before a row's numbers. Safe to call concurrently.
bool IsRowLabel(std::string_view field);

// How many fields from `from` on (three at most) are labels right before a
// number: a row's date, time and sweep ahead of its values; 0 where none.
// Safe to call concurrently.
size_t LabelFields(const std::vector<std::string_view>& fields, size_t from, bool decimal_comma);

// Whether numbers in a row of `fields` split by `sep` use a decimal comma.
// Safe to call concurrently.
bool UsesDecimalComma(const std::vector<std::string_view>& fields, Separator sep);

}  // namespace cv
