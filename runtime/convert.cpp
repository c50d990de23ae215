#include "runtime/convert.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>

#include "runtime/exceptions.h"
#include "runtime/extended_limit.h"

namespace cv {
namespace {

// The exponent's digits are read until its value reaches this; one more digit
// makes the text unreadable.
constexpr int kExponentDigitStop = 500;

std::string ReadSeparator() {
  std::string sep = ".";
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return sep;
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  if (radix != nullptr && radix[0] != '\0') {
    // Keep the first character whole when it is a multi-byte UTF-8 sequence.
    auto lead = static_cast<unsigned char>(radix[0]);
    size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t avail = 0;
    while (avail < len && radix[avail] != '\0') ++avail;
    sep.assign(radix, avail);
  }
  freelocale(loc);
  return sep;
}

std::string& SeparatorStorage() {
  static std::string sep = ReadSeparator();
  return sep;
}

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Powers of ten that are exact doubles, for the fast path.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether the decimal (digits of `a` then `b`, no leading or trailing zeros)
// * 10^scale reaches the value that the extended format rounds to infinity.
// Decided on the digits, exactly, with no arithmetic of that width.
bool BeyondExtendedRange(std::string_view a, std::string_view b, long long scale) {
  const std::string_view limit = kExtendedOverflowDigits;
  const long long digits = static_cast<long long>(a.size() + b.size());
  const long long exponent10 = digits - 1 + scale;
  const long long limit_exponent10 = static_cast<long long>(limit.size()) - 1;
  if (exponent10 != limit_exponent10) return exponent10 > limit_exponent10;
  for (size_t i = 0; i < limit.size(); ++i) {
    if (i >= static_cast<size_t>(digits)) return false;  // the rest are zeros: below
    const char c = i < a.size() ? a[i] : b[i - a.size()];
    if (c != limit[i]) return c > limit[i];
  }
  return true;  // at the limit, or above it by later digits
}

}  // namespace

const std::string& DecimalSeparator() {
  return SeparatorStorage();
}

void ReloadDecimalSeparator() {
  SeparatorStorage() = ReadSeparator();
}

double TextToDouble(std::string_view text, std::string_view separator) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  const size_t int_begin = i;
  while (i < n && IsDigit(text[i])) ++i;
  const size_t int_end = i;
  size_t frac_begin = i, frac_end = i;
  bool has_separator = false;
  if (!separator.empty() && text.substr(i, separator.size()) == separator) {
    has_separator = true;
    i += separator.size();
    frac_begin = i;
    while (i < n && IsDigit(text[i])) ++i;
    frac_end = i;
  }
  if (int_end == int_begin && !has_separator) throw EConvertError::NotANumber(text);

  int exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    while (i < n && IsDigit(text[i]) && exponent < kExponentDigitStop)
      exponent = exponent * 10 + (text[i++] - '0');
    if (exp_negative) exponent = -exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) throw EConvertError::NotANumber(text);

  // The significant digits, without leading or trailing zeros, and the power of
  // ten that scales them to the value.
  std::string_view int_digits = text.substr(int_begin, int_end - int_begin);
  std::string_view frac_digits = text.substr(frac_begin, frac_end - frac_begin);
  long long scale = static_cast<long long>(exponent) - static_cast<long long>(frac_digits.size());
  while (!frac_digits.empty() && frac_digits.back() == '0') {
    frac_digits.remove_suffix(1);
    ++scale;
  }
  if (frac_digits.empty()) {
    while (!int_digits.empty() && int_digits.back() == '0') {
      int_digits.remove_suffix(1);
      ++scale;
    }
  }
  while (!int_digits.empty() && int_digits.front() == '0') int_digits.remove_prefix(1);
  if (int_digits.empty())
    while (!frac_digits.empty() && frac_digits.front() == '0') frac_digits.remove_prefix(1);
  const size_t digit_count = int_digits.size() + frac_digits.size();
  if (digit_count == 0) return negative ? -0.0 : 0.0;

  // Fast path: a significand and a power of ten that are both exact doubles
  // give the correctly rounded value in one IEEE operation.
  if (digit_count <= 15 && scale >= -22 && scale <= 22) {
    uint64_t m = 0;
    for (char c : int_digits) m = m * 10 + static_cast<uint64_t>(c - '0');
    for (char c : frac_digits) m = m * 10 + static_cast<uint64_t>(c - '0');
    double value = static_cast<double>(m);
    value = scale < 0 ? value / kExactPowers[-scale] : value * kExactPowers[scale];
    return negative ? -value : value;
  }

  // General path: glibc's conversions are correctly rounded; hand them a
  // canonical text in the C locale.
  std::string canonical;
  canonical.reserve(digit_count + 24);
  if (negative) canonical += '-';
  canonical += int_digits;
  canonical += frac_digits;
  canonical += 'e';
  canonical += std::to_string(scale);
  double value = strtod_l(canonical.c_str(), nullptr, CLocale());
  if (std::isinf(value)) {
    if (BeyondExtendedRange(int_digits, frac_digits, scale)) throw EConvertError::NotANumber(text);
    throw EOverflow();
  }
  return value;
}

}  // namespace cv
