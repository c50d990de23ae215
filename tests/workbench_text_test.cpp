// The workbench's numbers without a window: value ± σ rounded to σ's two
// significant digits.
#include <gtest/gtest.h>

#include <limits>

#include "workbench/value_text.h"

namespace cv {
namespace {

TEST(ValueWithError, RoundsToTheErrorsTwoDigits) {
  struct {
    double value, error;
    const char* text;
  } cases[] = {
      {2.206406717802411e+22, 1.16e+20, "(2.206 ± 0.012)×10²²"},
      {2.206406717802411e+22, 9.9e+20, "(2.206 ± 0.099)×10²²"},
      {2.206406717802411e+22, 9.96e+20, "(2.21 ± 0.10)×10²²"},
      {0.61234, 0.00461, "0.6123 ± 0.0046"},
      {-3.6702, 0.4431, "-3.67 ± 0.44"},
      {1234.5, 56.7, "1234 ± 57"},
      {8540.44, 1724.82, "8500 ± 1700"},  // no digit beyond the error's two
      {8.257533e+21, 5.6e+19, "(8.258 ± 0.056)×10²¹"},
      {5e-13, 2.5e-15, "(5.000 ± 0.025)×10⁻¹³"},
      {0.7, 0, "0.7"},
      {2e22, 3.7e6, "(2.000000000000000 ± 0.000000000000000)×10²²"},
      {1e22, std::numeric_limits<double>::quiet_NaN(), "1.000×10²²"},
  };
  for (const auto& t : cases) EXPECT_EQ(ValueWithError(t.value, t.error), t.text) << t.value;
}

}  // namespace
}  // namespace cv
