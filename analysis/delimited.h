// Rows of numbers separated by tabs, semicolons, commas or blanks: the part
// that every text layout shares, and the plain delimited-table layout built on
// it (an optional "key: value" header, a names row, an optional units row).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string_view>
#include <vector>

#include "analysis/table_block.h"
#include "analysis/text_lines.h"

namespace cv {

enum class Separator { Tab, Semicolon, Comma, Blanks };

// A tab anywhere makes a tab line; else a semicolon; else a comma; else blanks.
Separator SeparatorOf(std::string_view line);

// Splits `line` into trimmed fields, stopping after `limit`; a separator at
// the end adds none; "quoted" fields lose their quotes.
void SplitFields(std::string_view line, Separator sep, std::vector<std::string_view>& fields,
                 size_t limit = SIZE_MAX);

// `s` without the spaces and tabs around it.
inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

enum class NumberParse { Ok, NotANumber, OutOfRange };

// A decimal number, locale-free and correctly rounded; "," is the decimal
// point when `decimal_comma`. Values too small for a double become zero or
// subnormal; too large ones, infinities and NaNs are refused.
NumberParse ParseNumber(std::string_view field, bool decimal_comma, double& value);

// Whether `field` is what instruments write for a value they did not
// measure: NaN or an infinity, in any case and sign ("nan", "-Inf", "1.#INF").
bool IsNotMeasured(std::string_view field);

// The number and the factor of its unit in a field such as "-5 V", "1.5 pF"
// or "100 kHz": a number, one blank, and a unit of a voltage, capacitance,
// impedance, conductance, frequency or phase; nullopt for anything else.
std::optional<std::pair<double, double>> NumberWithUnit(std::string_view field,
                                                        bool decimal_comma);

// Whether the row's first field reads as a number (with or without its unit).
bool IsNumericRow(const std::vector<std::string_view>& fields, bool decimal_comma);

// Whether numbers in a row of `fields` split by `sep` use a decimal comma.
bool UsesDecimalComma(const std::vector<std::string_view>& fields, Separator sep);

// Chooses and describes the block's columns from the header cells (`units`
// may be empty) and the options. Throws EInOutError naming the file and the
// names line when a needed column's unit is unknown.
void ChooseColumns(Block& block, const std::vector<std::string_view>& names,
                   const std::vector<std::string_view>& units, const ReadOptions& options,
                   const std::string& file);

// Reads rows into the block's kept columns until a line that is not a row of
// numbers (given back to `lines`) or the end. `skip` leading fields of each
// row are not data ("DataValue"). The first row's fields set the decimal
// separator. Throws EInOutError naming file, line and column.
void ReadRows(TextLines& lines, Block& block, Separator sep, size_t skip,
              const ReadOptions& options);

// The plain delimited layout: blocks of header lines and rows, one after
// another (sub-tables). `layout` names it in the result.
void ParseDelimited(TextLines& lines, FileTables& tables, const ReadOptions& options);

}  // namespace cv
