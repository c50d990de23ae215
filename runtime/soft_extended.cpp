#include "runtime/soft_extended.h"

#include <cmath>
#include <cstring>

namespace cv {
namespace {

// 128-bit unsigned integers, written out so that 32-bit processors build too.
struct U128 {
  uint64_t hi = 0, lo = 0;
};

int TopBit64(uint64_t x) {
  return 63 - __builtin_clzll(x);
}

int TopBit(const U128& x) {
  return x.hi ? 64 + TopBit64(x.hi) : TopBit64(x.lo);
}

bool IsZero(const U128& x) {
  return (x.hi | x.lo) == 0;
}

bool Less(const U128& a, const U128& b) {
  return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}

U128 Sub(const U128& a, const U128& b) {
  U128 r;
  r.lo = a.lo - b.lo;
  r.hi = a.hi - b.hi - (a.lo < b.lo);
  return r;
}

U128 Add(const U128& a, const U128& b) {
  U128 r;
  r.lo = a.lo + b.lo;
  r.hi = a.hi + b.hi + (r.lo < a.lo);
  return r;
}

U128 ShiftLeft(const U128& x, int n) {
  if (n == 0) return x;
  if (n >= 128) return {};
  if (n >= 64) return {x.lo << (n - 64), 0};
  return {(x.hi << n) | (x.lo >> (64 - n)), x.lo << n};
}

// x >> n, with every bit shifted out OR-ed into the lowest bit ("sticky").
U128 ShiftRightSticky(const U128& x, int n) {
  if (n == 0) return x;
  if (n >= 128) return {0, IsZero(x) ? 0u : 1u};
  U128 r;
  bool lost;
  if (n >= 64) {
    r = {0, n == 64 ? x.hi : x.hi >> (n - 64)};
    lost = x.lo != 0 || (n > 64 && (x.hi << (128 - n)) != 0);
  } else {
    r = {x.hi >> n, (x.lo >> n) | (x.hi << (64 - n))};
    lost = (x.lo << (64 - n)) != 0;
  }
  r.lo |= lost ? 1u : 0u;
  return r;
}

U128 Multiply(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xffffffffu)};
}

}  // namespace

// The one rounding step every operation ends in.
struct ExtendedMath {
  // The value x * 2^scale (x not zero; its lowest bit may be a sticky bit far
  // below the 64 kept), rounded to 64 bits, ties to even.
  static Extended Round(bool negative, U128 x, int32_t scale) {
    const int top = TopBit(x);
    Extended r;
    r.negative_ = negative;
    r.exponent_ = scale + top;
    if (top <= 63) {
      r.mantissa_ = ShiftLeft(x, 63 - top).lo;
      return r;
    }
    const int shift = top - 63;  // 1 to 64
    const U128 mantissa{0, shift == 64 ? x.hi : (x.lo >> shift) | (x.hi << (64 - shift))};
    // The bits below the kept ones, against one half of the last kept bit.
    const U128 rest = Sub(x, ShiftLeft(mantissa, shift));
    const U128 half = ShiftLeft(U128{0, 1}, shift - 1);
    const bool up = Less(half, rest) || (!Less(rest, half) && (mantissa.lo & 1));
    r.mantissa_ = mantissa.lo + (up ? 1 : 0);
    if (r.mantissa_ == 0) {  // 2^64: one bit more
      r.mantissa_ = uint64_t{1} << 63;
      ++r.exponent_;
    }
    return r;
  }

  static Extended Zero(bool negative) {
    Extended r;
    r.negative_ = negative;
    return r;
  }
};

Extended::Extended(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  negative_ = bits >> 63;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0) {
    if (fraction == 0) return;  // zero
    const int shift = 63 - TopBit64(fraction);
    mantissa_ = fraction << shift;
    exponent_ = -1074 + 63 - shift;
    return;
  }
  mantissa_ = (fraction | (uint64_t{1} << 52)) << 11;
  exponent_ = biased - 1023;
}

Extended operator*(const Extended& a, const Extended& b) {
  const bool negative = a.negative_ != b.negative_;
  if (a.IsZero() || b.IsZero()) return ExtendedMath::Zero(negative);
  return ExtendedMath::Round(negative, Multiply(a.mantissa_, b.mantissa_),
                             a.exponent_ + b.exponent_ - 126);
}

Extended operator/(const Extended& a, const Extended& b) {
  const bool negative = a.negative_ != b.negative_;
  if (a.IsZero()) return ExtendedMath::Zero(negative);
  U128 quotient;
#ifdef __SIZEOF_INT128__
  // a * 2^64 / b in one wide division (64 or 65 bits), then 2 bits more:
  // the quotient a / b * 2^66, as the loop below makes it.
  using Wide = unsigned __int128;
  const Wide top = (static_cast<Wide>(a.mantissa_) << 64) / b.mantissa_;
  const Wide rest = ((static_cast<Wide>(a.mantissa_) << 64) % b.mantissa_) << 2;
  const Wide q = (top << 2) | (rest / b.mantissa_);
  quotient = {static_cast<uint64_t>(q >> 64), static_cast<uint64_t>(q)};
  const bool inexact = rest % b.mantissa_ != 0;
#else
  // Long division, one quotient bit at a time: 67 bits.
  U128 remainder{0, a.mantissa_};
  const U128 divisor{0, b.mantissa_};
  for (int i = 0; i < 67; ++i) {
    quotient = ShiftLeft(quotient, 1);
    if (!Less(remainder, divisor)) {
      remainder = Sub(remainder, divisor);
      quotient.lo |= 1;
    }
    remainder = ShiftLeft(remainder, 1);
  }
  const bool inexact = !IsZero(remainder);
#endif
  // And a sticky bit below them.
  quotient = ShiftLeft(quotient, 1);
  if (inexact) quotient.lo |= 1;
  // quotient = a/b * 2^67 (the last bit sticky), times 2^(ea - eb).
  return ExtendedMath::Round(negative, quotient, a.exponent_ - b.exponent_ - 67);
}

Extended operator+(const Extended& a, const Extended& b) {
  if (a.IsZero() && b.IsZero())
    return ExtendedMath::Zero(a.negative_ && b.negative_);  // -0 + -0 = -0, else +0
  if (a.IsZero()) return b;
  if (b.IsZero()) return a;
  // The larger magnitude first.
  const bool a_larger =
      a.exponent_ > b.exponent_ || (a.exponent_ == b.exponent_ && a.mantissa_ >= b.mantissa_);
  const Extended& big = a_larger ? a : b;
  const Extended& small = a_larger ? b : a;
  // Both in one 128-bit frame, the larger's top bit at 126 (room for a carry).
  const U128 x = ShiftLeft(U128{0, big.mantissa_}, 63);
  const int64_t distance = static_cast<int64_t>(big.exponent_) - small.exponent_;
  const U128 y = ShiftRightSticky(ShiftLeft(U128{0, small.mantissa_}, 63),
                                  distance > 200 ? 200 : static_cast<int>(distance));
  const int32_t scale = big.exponent_ - 126;
  if (big.negative_ == small.negative_) return ExtendedMath::Round(big.negative_, Add(x, y), scale);
  const U128 difference = Sub(x, y);
  if (IsZero(difference)) return ExtendedMath::Zero(false);  // x - x = +0
  return ExtendedMath::Round(big.negative_, difference, scale);
}

Extended operator-(const Extended& a, const Extended& b) {
  Extended negated = b;
  negated.negative_ = !b.negative_;
  return a + negated;
}

Extended Sqrt(const Extended& x) {
  if (x.IsZero()) return x;
  // x = m * 2^e2 with e2 even: m has 64 or 65 bits.
  U128 m{0, x.mantissa_};
  int32_t e2 = x.exponent_ - 63;
  if (e2 & 1) {
    m = ShiftLeft(m, 1);
    --e2;
  }
  // The root of R = m * 2^70, bit pair by bit pair from the top: 67 or 68
  // bits; R's bits are m's followed by zeros, so R need not be held whole.
  constexpr int kPad = 70;
  U128 remainder, root;
  int pairs_left = (TopBit(m) + 1 + kPad + 1) / 2;
#ifdef __SIZEOF_INT128__
  {
    // The top of R, m * 2^60, at once: a double's estimate and one Newton
    // step, then the last 5 pairs (all zeros) as below.
    using Wide = unsigned __int128;
    const Wide top = ((static_cast<Wide>(m.hi) << 64) | m.lo) << 60;
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(top)));
    r = static_cast<uint64_t>((r + top / r) / 2);
    while (static_cast<Wide>(r) * r > top) --r;
    while (static_cast<Wide>(r + 1) * (r + 1) <= top) ++r;
    const Wide rest = top - static_cast<Wide>(r) * r;
    root = {0, r};
    remainder = {static_cast<uint64_t>(rest >> 64), static_cast<uint64_t>(rest)};
    pairs_left = 5;
  }
#endif
  for (int p = pairs_left - 1; p >= 0; --p) {
    // The two bits of R at 2p+1 and 2p.
    uint64_t two = 0;
    for (int k = 1; k >= 0; --k) {
      const int bit = 2 * p + k - kPad;
      const uint64_t b = bit < 0 ? 0 : (bit >= 64 ? (m.hi >> (bit - 64)) : (m.lo >> bit)) & 1;
      two = (two << 1) | b;
    }
    remainder = Add(ShiftLeft(remainder, 2), U128{0, two});
    const U128 trial = Add(ShiftLeft(root, 2), U128{0, 1});
    root = ShiftLeft(root, 1);
    if (!Less(remainder, trial)) {
      remainder = Sub(remainder, trial);
      root.lo |= 1;
    }
  }
  // root (and a sticky bit below it) times 2^((e2 - 70) / 2).
  root = ShiftLeft(root, 1);
  if (!IsZero(remainder)) root.lo |= 1;
  return ExtendedMath::Round(false, root, (e2 - kPad) / 2 - 1);
}

double Extended::ToDouble(bool& overflow) const {
  overflow = false;
  const uint64_t sign = negative_ ? uint64_t{1} << 63 : 0;
  double out;
  uint64_t bits = sign;
  if (mantissa_ != 0) {
    // Bits to drop: 11 for a normal double, more below its range.
    const int64_t shift = exponent_ >= -1022 ? 11 : 11 + (-1022 - static_cast<int64_t>(exponent_));
    uint64_t kept = 0;
    if (shift <= 64) {
      kept = shift == 64 ? 0 : mantissa_ >> shift;
      const uint64_t rest = shift == 64 ? mantissa_ : mantissa_ & ((uint64_t{1} << shift) - 1);
      const uint64_t half = uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (kept & 1))) ++kept;
    }
    if (exponent_ >= -1022) {
      int64_t exponent = exponent_;
      if (kept == uint64_t{1} << 53) {
        kept >>= 1;
        ++exponent;
      }
      if (exponent > 1023) {
        overflow = true;
        return 0;
      }
      bits |= (static_cast<uint64_t>(exponent + 1023) << 52) | (kept & ((uint64_t{1} << 52) - 1));
    } else {
      bits |= kept;  // 2^52 here is the smallest normal, as the format has it
    }
  }
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

}  // namespace cv
