// The short way to a double must agree with fast_float on every input: the
// same value to the bit, the same end, the same refusal.
#include "measured/decimal_number.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace cv {
namespace {

// Empty when both read `s` alike, else what differs.
std::string Differs(const std::string& s) {
  double ours = -1, theirs = -1;
  const char* first = s.data();
  const char* last = first + s.size();
  const auto a = ParseDecimal(first, last, ours);
  const auto b = fast_float::from_chars(first, last, theirs);
  if (a.ec != b.ec) return "'" + s + "': one refuses";
  if (a.ptr != b.ptr) return "'" + s + "': ends differ";
  if (a.ec == std::errc() && std::memcmp(&ours, &theirs, sizeof ours) != 0)
    return "'" + s + "': values differ";
  return "";
}

TEST(ParseDecimal, AgreesOnTheEdges) {
  const char* cases[] = {
      // The fast path's bounds: 2^53 and one past it, 19 and 20 digits, 10^±22 and 10^±23.
      "9007199254740992", "9007199254740993", "9007199254740992e-22", "9007199254740993e22",
      "1234567890123456789", "12345678901234567890", "1e22", "1e23", "1e-22", "1e-23", "4.9e-324",
      "1.7976931348623157e308", "1.8e308", "2.2250738585072014e-308",
      // Forms: signs, points, zeros, exponents without digits, junk after.
      "0", "-0", "-0.0e5", "0000000000000000000001", ".5", "5.", "-.5", ".", "-", "+1", "", "1e",
      "1e+", "1e-", "1E5", "1e+5", "1e-5x", "1.5.5", "1e0000000000000000000005", "1e999999",
      "00.000000000000000000001e-5", "-4.999995", "1.2345678901e-12", "1.5\t2", "7 ", "inf",
      "-Infinity", "nan", "NaN(1)", "e5", "0x10"};
  for (const char* c : cases) EXPECT_EQ(Differs(c), "");
}

TEST(ParseDecimal, AgreesOnRandomNumbers) {
  std::mt19937_64 random(20261216);
  auto digits = [&](int most) {
    std::string s(random() % (most + 1), '0');
    for (char& d : s) d = static_cast<char>('0' + random() % 10);
    return s;
  };
  for (int i = 0; i < 300000; ++i) {
    std::string s = random() % 4 ? "" : "-";
    s += digits(12);
    if (random() % 3) s.append(".").append(digits(12));
    if (random() % 2) {
      s += random() % 2 ? "e" : "E";
      if (random() % 3) s += "+-"[random() % 2];
      s += digits(3);
    }
    if (random() % 5 == 0) s += "\t,x"[random() % 3];
    ASSERT_EQ(Differs(s), "");
  }
}

}  // namespace
}  // namespace cv
