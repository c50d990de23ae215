#include "report/rounded.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cv {
namespace {

TEST(Rounded, TextForReadingKeepsWhatTheErrorLeavesMeaningful) {
  const struct {
    double x, dx;
    const char* text;
  } cases[] = {
      {8627.118192701124, 4.7549024262386705, "8627.1 ± 4.8"},
      {3.463745601131644e-09, 1.7882303899491222e-12, "3.4637e-09 ± 1.8e-12"},
      {0.0835123, 0.0024, "0.0835 ± 0.0024"},
      {-0.01775548694529141, 0.0014293262189117605, "-0.0178 ± 0.0014"},
      {1.2, 35.0, "1.2 ± 35"},  // an error larger than the value keeps two digits of it
      {0, 0.013, "0 ± 0.013"},
      {2.5, 0, "2.5 ± 0"},  // no error: six digits
      {1.0000638961791992, NAN, "1.00006 ± nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundedWithError(c.x, c.dx), c.text) << c.x;
  EXPECT_EQ(Rounded(1000.3201904296875), "1000.32");
  EXPECT_EQ(Rounded(2e+09), "2e+09");
}

}  // namespace
}  // namespace cv
