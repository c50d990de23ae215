// Extended-precision arithmetic with explicit, checked stores to double.
//
// Intermediate results are x87 extended values (64-bit significand, 15-bit
// exponent, round to nearest even); a value is rounded to double only where
// it is stored. Faults are found by explicit tests, never by hardware traps,
// so no global floating-point state is touched.
//
// Two implementations give the same bits: the hardware's long double where it
// is the x87 format, and an integer one (soft_extended.h) everywhere else or
// when CVPLOT_PORTABLE_EXTENDED is set.
#pragma once

#include <cmath>
#include <limits>

#include "runtime/exceptions.h"

#if CVPLOT_PORTABLE_EXTENDED
#include "runtime/soft_extended.h"
#else
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "long double is not the x87 format here: build with CVPLOT_PORTABLE_EXTENDED=ON");
#endif

namespace cv {

#if !CVPLOT_PORTABLE_EXTENDED
using Extended = long double;
#endif

// Rounds `x` to double as a store would. Throws EOverflow when the rounded value
// is beyond the double range; a value too small silently becomes a subnormal or
// zero. `x` is always finite in this program.
inline double StoreDouble(Extended x) {
#if CVPLOT_PORTABLE_EXTENDED
  bool overflow;
  const double d = x.ToDouble(overflow);
  if (overflow) [[unlikely]]
    throw EOverflow();
  return d;
#else
  double d = static_cast<double>(x);
  if (std::isinf(d)) [[unlikely]]
    throw EOverflow();
  return d;
#endif
}

// a / b in extended precision. Throws EInvalidOp for 0/0 and EZeroDivide for
// a non-zero number divided by zero.
inline Extended Divide(Extended a, Extended b) {
#if CVPLOT_PORTABLE_EXTENDED
  if (b.IsZero()) [[unlikely]] {
    if (a.IsZero()) throw EInvalidOp();
    throw EZeroDivide();
  }
#else
  if (b == 0) [[unlikely]] {
    if (a == 0) throw EInvalidOp();
    throw EZeroDivide();
  }
#endif
  return a / b;
}

// The extended square root of a non-negative value; sqrt(-0) is -0.
inline Extended SquareRoot(Extended x) {
#if CVPLOT_PORTABLE_EXTENDED
  if (x.IsNegative()) [[unlikely]]
    throw EInvalidOp();
  return Sqrt(x);
#else
  if (x < 0) [[unlikely]]
    throw EInvalidOp();
  return __builtin_sqrtl(x);
#endif
}

}  // namespace cv
