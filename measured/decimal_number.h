// Decimal text to double, correctly rounded, as fast_float reads it; the
// numbers instruments write (up to 19 digits, exponents within ±22) take a
// shorter way, which is most of the time spent reading a large file.
#pragma once

#include <fast_float/fast_float.h>

#include <cfloat>
#include <cstdint>

namespace cv {

// Reads a number at the start of [first, last) exactly as
// fast_float::from_chars does (chars_format::general): the same value and
// the same end. An optional '-', digits with an optional '.', an optional
// exponent; "inf" and "nan" too. Safe to call concurrently on different arguments.
inline fast_float::from_chars_result ParseDecimal(const char* first, const char* last,
                                                  double& value) {
#if FLT_EVAL_METHOD == 0
  // Clinger's fast path: a mantissa below 2^53 and a power of ten up to
  // 10^22 are both exact doubles, so one multiplication or division, rounded
  // once, gives the correctly rounded value.
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = first;
  const bool negative = p < last && *p == '-';
  p += negative;
  uint64_t mantissa = 0;
  const char* digits = p;
  while (p < last && static_cast<unsigned char>(*p - '0') < 10)
    mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  long count = p - digits;
  long exponent = 0;
  if (p < last && *p == '.') {
    const char* fraction = ++p;
    while (p < last && static_cast<unsigned char>(*p - '0') < 10)
      mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    exponent = fraction - p;
    count += p - fraction;
  }
  if (count > 0 && count <= 19) {
    if (p < last && (*p == 'e' || *p == 'E')) {
      const char* q = p + 1;
      const bool minus = q < last && *q == '-';
      q += (q < last && (*q == '-' || *q == '+'));
      long e = 0;
      const char* e_digits = q;
      while (q < last && static_cast<unsigned char>(*q - '0') < 10 && q - e_digits < 6)
        e = e * 10 + (*q++ - '0');
      // No digits: the 'e' is not part of the number. Many: the long way.
      if (q > e_digits && !(q < last && static_cast<unsigned char>(*q - '0') < 10)) {
        exponent += minus ? -e : e;
        p = q;
      } else if (q > e_digits) {
        return fast_float::from_chars(first, last, value);
      }
    }
    if (mantissa <= (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
      double d = static_cast<double>(mantissa);
      d = exponent < 0 ? d / kPow10[-exponent] : d * kPow10[exponent];
      value = negative ? -d : d;
      return {p, std::errc()};
    }
  }
#endif
  return fast_float::from_chars(first, last, value);
}

}  // namespace cv
