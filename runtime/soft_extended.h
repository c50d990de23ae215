// The x87 extended format in integer arithmetic, for processors whose long
// double is another format (or for a build that wants no x87 instruction):
// 64-bit significand, round to nearest even, exact to the last bit for the
// operations the sweep uses. The exponent is held in 32 bits, so no
// intermediate of this program can overflow or underflow (nor can it in the
// 15-bit hardware exponent).
#pragma once

#include <cstdint>

namespace cv {

class Extended {
 public:
  constexpr Extended() = default;
  // Exact, from any finite double (and so from any float).
  Extended(double d);  // NOLINT: mixes with doubles as long double does

  friend Extended operator*(const Extended& a, const Extended& b);
  friend Extended operator/(const Extended& a, const Extended& b);
  friend Extended operator+(const Extended& a, const Extended& b);
  friend Extended operator-(const Extended& a, const Extended& b);
  // The square root of a non-negative value; sqrt(-0) is -0.
  friend Extended Sqrt(const Extended& x);

  bool IsZero() const { return mantissa_ == 0; }
  bool IsNegative() const { return negative_ && mantissa_ != 0; }
  // Rounds to the nearest double, ties to even, subnormals included; sets
  // `overflow` when the result is beyond the double range (and returns 0).
  double ToDouble(bool& overflow) const;

  // For tests: value = (-1)^negative * mantissa * 2^(exponent - 63).
  uint64_t Mantissa() const { return mantissa_; }
  int32_t Exponent() const { return exponent_; }
  bool Negative() const { return negative_; }

 private:
  friend struct ExtendedMath;
  uint64_t mantissa_ = 0;  // bit 63 set unless the value is zero
  int32_t exponent_ = 0;
  bool negative_ = false;
};

}  // namespace cv
