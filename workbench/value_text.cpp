#include "workbench/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cv {
namespace {

std::string Superscript(int exponent) {
  static const char* digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string out = exponent < 0 ? "⁻" : "";
  const std::string text = std::to_string(std::abs(exponent));
  for (char c : text) out += digits[c - '0'];
  return out;
}

// `x` with `decimals` digits after the point.
std::string Fixed(double x, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", std::max(decimals, 0), x);
  return buffer;
}

int Exponent(double x) {
  return static_cast<int>(std::floor(std::log10(std::fabs(x))));
}

}  // namespace

std::string ValueWithError(double value, double error) {
  if (!std::isfinite(value)) return "—";
  if (!(error > 0) || !std::isfinite(error)) return ShortValue(value);
  // The error to two significant digits sets the last digit shown; 9.96
  // rounds up to 10, one digit fewer.
  int e = Exponent(error);
  if (std::round(error / std::pow(10.0, e - 1)) >= 100) ++e;
  const int last = e - 1;
  const int lead = value != 0 ? std::max(Exponent(value), e) : e;
  // A double holds 16 digits: an error below that shows as the last of them.
  if (lead >= -3 && lead <= 4) {
    const int decimals = std::clamp(-last, 0, 15 - lead);
    // An error of 100 or more: the digits after its second are zeros ("8500 ± 1700").
    if (last > 0) {
      const double unit = std::pow(10.0, last);
      value = std::round(value / unit) * unit;
      error = std::round(error / unit) * unit;
    }
    return Fixed(value, decimals) + " ± " + Fixed(error, decimals);
  }
  const double scale = std::pow(10.0, lead);
  const int decimals = std::clamp(lead - last, 0, 15);
  std::string text = "(";
  text += Fixed(value / scale, decimals);
  text += " ± ";
  text += Fixed(error / scale, decimals);
  text += ")×10";
  text += Superscript(lead);
  return text;
}

std::string ShortValue(double value) {
  if (!std::isfinite(value)) return "—";
  if (value == 0) return "0";
  int e = Exponent(value);
  // 9.9996×10⁻¹⁰ rounds to 1.000×10⁻⁹, not 10.000×10⁻¹⁰.
  if (std::fabs(value) / std::pow(10.0, e) >= 9.9995) ++e;
  if (e >= -3 && e <= 4) {
    char buffer[64];
    // Five-digit numbers whole ("20420"): %.4g would write "2.042e+04".
    std::snprintf(buffer, sizeof buffer, e == 4 ? "%.0f" : "%.4g", value);
    return buffer;
  }
  return Fixed(value / std::pow(10.0, e), 3) + "×10" + Superscript(e);
}

std::string ValueWithSmallError(double value, double error) {
  if (std::isfinite(error) && error > 0 && error < 1e-9 * std::fabs(value))
    return ShortValue(value) + " ± " + ShortValue(error);
  return ValueWithError(value, error);
}

}  // namespace cv
