// Extended-precision arithmetic with explicit, checked stores to double.
//
// Intermediate results are x87 extended values (64-bit significand, 15-bit
// exponent); a value is rounded to double only where it is stored. Faults are
// found by explicit tests, never by hardware traps, so no global floating-point
// state is touched.
#pragma once

#include <cmath>
#include <limits>

#include "runtime/exceptions.h"

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "cvplot needs long double to be the x87 80-bit extended format (x86 or x86-64)");

namespace cv {

using Extended = long double;

// Rounds `x` to double as a store would. Throws EOverflow when the rounded value
// is beyond the double range; a value too small silently becomes a subnormal or
// zero. `x` is always finite in this program.
inline double StoreDouble(Extended x) {
  double d = static_cast<double>(x);
  if (std::isinf(d)) [[unlikely]]
    throw EOverflow();
  return d;
}

// a / b in extended precision. Throws EInvalidOp for 0/0 and EZeroDivide for
// a non-zero number divided by zero.
inline Extended Divide(Extended a, Extended b) {
  if (b == 0) [[unlikely]] {
    if (a == 0) throw EInvalidOp();
    throw EZeroDivide();
  }
  return a / b;
}

// The extended square root of a non-negative value; sqrt(-0) is -0.
inline Extended SquareRoot(Extended x) {
  if (x < 0) [[unlikely]]
    throw EInvalidOp();
  return __builtin_sqrtl(x);
}

}  // namespace cv
