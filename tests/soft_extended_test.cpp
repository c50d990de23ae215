// The integer extended arithmetic against the x87's own, operation by
// operation, on random operands from the whole double range and on the edges:
// every result must have the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "runtime/extended.h"
#include "test_support.h"

namespace cv {
namespace {

// The soft value as the hardware's long double.
long double Hard(const Extended& x) {
  if (x.IsZero()) return x.Negative() ? -0.0L : 0.0L;
  const long double m = static_cast<long double>(x.Mantissa());
  const long double v = std::ldexp(m, x.Exponent() - 63);
  return x.Negative() ? -v : v;
}

// The soft value of any long double whose magnitude is within a factor 2^600
// of the double range: the sum of two doubles, scaled by an exact power of two.
Extended Soft(long double s) {
  if (s == 0) return Extended(static_cast<double>(s));
  const int k = std::fabs(s) < 1 ? 600 : -600;
  const long double scaled = std::ldexp(s, k);
  const double hi = static_cast<double>(scaled);
  const double lo = static_cast<double>(scaled - hi);
  const Extended back = Extended(std::ldexp(1.0, -k / 2)) * Extended(std::ldexp(1.0, -k / 2));
  return (Extended(hi) + Extended(lo)) * back;
}

// Equal bits, zero's sign included.
bool Same(long double a, long double b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

// Doubles from every part of the range: normal, subnormal, zero, both signs,
// and values one step around powers of two.
double RandomDouble(std::mt19937_64& rng) {
  switch (rng() % 8) {
    case 0: {  // any bits that make a finite number
      uint64_t bits = rng();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return std::isfinite(d) ? d : 1.5;
    }
    case 1:
      return std::ldexp(static_cast<double>(rng() % 2048) + 1,
                        static_cast<int>(rng() % 2100) - 1100);
    case 2:
      return std::nextafter(std::ldexp(1.0, static_cast<int>(rng() % 2000) - 1000),
                            rng() % 2 ? 0.0 : 1e300);
    case 3:
      return (rng() % 2 ? -1 : 1) * std::numeric_limits<double>::denorm_min() *
             static_cast<double>(rng() % 1000 + 1);
    case 4:
      return rng() % 2 ? 0.0 : -0.0;
    case 5:
      return -5.0 + 0.1 * static_cast<double>(rng() % 101);
    default: {
      std::uniform_real_distribution<double> u(-10, 10);
      return std::ldexp(u(rng), static_cast<int>(rng() % 600) - 300);
    }
  }
}

TEST(SoftExtended, EveryOperationMatchesTheX87) {
  std::mt19937_64 rng(20261216);
  const long cases =
      std::getenv("CVPLOT_SOFT_CASES") ? std::atol(std::getenv("CVPLOT_SOFT_CASES")) : 300000;
  for (long i = 0; i < cases; ++i) {
    const double a = RandomDouble(rng), b = RandomDouble(rng), c = RandomDouble(rng);
    // Operands that are already extended results: products of two doubles.
    const Extended x = Extended(a) * Extended(c);
    const long double hx = static_cast<long double>(a) * c;
    ASSERT_TRUE(Same(Hard(x), hx)) << test::Repr(a) << " * " << test::Repr(c);
    const Extended y(b);
    const long double hy = b;
    ASSERT_TRUE(Same(Hard(x * y), hx * hy)) << i;
    ASSERT_TRUE(Same(Hard(x + y), hx + hy)) << i << " " << test::Repr(a) << " " << test::Repr(b);
    ASSERT_TRUE(Same(Hard(x - y), hx - hy)) << i;
    ASSERT_TRUE(Same(Hard(y - x), hy - hx)) << i;
    if (b != 0) {
      ASSERT_TRUE(Same(Hard(x / y), hx / hy)) << i;
      ASSERT_TRUE(Same(Hard(Extended(a) / y), static_cast<long double>(a) / hy)) << i;
    }
    if (!std::signbit(b)) {
      ASSERT_TRUE(Same(Hard(Sqrt(y)), std::sqrt(hy))) << test::Repr(b);
    }
    // The store to double, overflow and underflow included.
    for (const auto& [soft, hard] :
         {std::pair{x, hx}, std::pair{x * y, hx * hy}, std::pair{x + y, hx + hy}}) {
      bool overflow;
      const double d = soft.ToDouble(overflow);
      const double want = static_cast<double>(hard);
      ASSERT_EQ(overflow, std::isinf(want)) << i;
      if (!overflow) {
        ASSERT_EQ(test::Repr(d), test::Repr(want)) << i;
      }
    }
  }
}

TEST(SoftExtended, EdgesOfTheStoreToDouble) {
  const long double cases[] = {
      0.0L,
      -0.0L,
      1.0L,
      std::numeric_limits<double>::max(),
      static_cast<long double>(std::numeric_limits<double>::max()) * (1 + 0x1p-54L),  // rounds down
      static_cast<long double>(std::numeric_limits<double>::max()) *
          (1 + 0x1p-53L),  // tie: overflow
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::denorm_min() / 2.0L,                   // tie: to zero
      std::numeric_limits<double>::denorm_min() / 2.0L * (1 + 0x1p-60L),  // just above: up
      std::numeric_limits<double>::denorm_min() * 1.5L,                   // tie: to 2
      std::numeric_limits<double>::min() * (1 - 0x1p-54L),                // rounds up to normal
      1 + 0x1p-53L,
      1 + 0x1p-53L + 0x1p-63L,
      1 + 3 * 0x1p-53L,
  };
  for (long double h : cases) {
    for (long double s : {h, -h}) {
      const Extended soft = Soft(s);
      ASSERT_TRUE(Same(Hard(soft), s)) << static_cast<double>(s);
      bool overflow;
      const double d = soft.ToDouble(overflow);
      const double want = static_cast<double>(s);
      EXPECT_EQ(overflow, std::isinf(want)) << static_cast<double>(s);
      if (!overflow) {
        EXPECT_EQ(test::Repr(d), test::Repr(want)) << static_cast<double>(s);
      }
    }
  }
}

}  // namespace
}  // namespace cv
