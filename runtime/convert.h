// Text-to-number conversion of what the user types into an input box.
//
// Accepted form: leading spaces; at most one sign; decimal digits, optionally
// the decimal separator and more digits (either group may be empty, not both);
// optionally "e" or "E", at most one sign and digits; trailing spaces. Nothing
// else: no tabs, no thousands separators, no "inf", "nan" or hex.
#pragma once

#include <string>
#include <string_view>

namespace cv {

// The decimal separator now in force: the first character (UTF-8) of the
// user's regional setting for it, "." where none can be read.
const std::string& DecimalSeparator();

// Reads the regional setting again (LC_ALL, LC_NUMERIC, LANG as the
// environment sets them) without changing the process's locale.
void ReloadDecimalSeparator();

// Converts `text` to the nearest double (ties to even), reading `separator` as
// the decimal separator.
// Throws EConvertError when the text is not in the accepted form or its value
// lies beyond the extended range, and EOverflow when it lies beyond the double
// range only. A value below the double range becomes a subnormal or zero.
// Time is linear in the text's length.
double TextToDouble(std::string_view text, std::string_view separator);

// TextToDouble with the separator now in force.
inline double TextToDouble(std::string_view text) {
  return TextToDouble(text, DecimalSeparator());
}

}  // namespace cv
