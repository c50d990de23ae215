#include "report/rounded.h"

#include <charconv>
#include <cmath>

namespace cv {

std::string Rounded(double x, int digits) {
  char text[40];
  const auto end =
      std::to_chars(text, text + sizeof text, x, std::chars_format::general, digits).ptr;
  return std::string(text, end);
}

std::string RoundedWithError(double x, double dx) {
  if (!(dx > 0) || !std::isfinite(dx) || !std::isfinite(x)) return Rounded(x) + " ± " + Rounded(dx);
  // The decimal place of the error's second significant digit.
  const int place = static_cast<int>(std::floor(std::log10(dx))) - 1;
  const int magnitude = x == 0 ? place : static_cast<int>(std::floor(std::log10(std::fabs(x))));
  const int digits = std::max(2, std::min(17, magnitude - place + 1));
  return Rounded(x, digits) + " ± " + Rounded(dx, 2);
}

}  // namespace cv
