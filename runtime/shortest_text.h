// The shortest decimal text of a double that reads back as the same bits.
#pragma once

#include <charconv>
#include <string>

namespace cv {

// "-4.800000000000001", "2.186617775766331e-13", "-0" for negative zero.
// Always "." as the decimal point, whatever the locale.
inline std::string ShortestText(double x) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

}  // namespace cv
