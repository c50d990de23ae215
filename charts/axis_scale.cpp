#include "charts/axis_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace cv {
namespace {

// Nearly flat spans are widened to this share of their magnitude: labels of
// thirteen digits or so still tell the ticks apart.
constexpr double kMinRelativeSpan = 1e-12;

int DecimalExponent(double magnitude) {
  if (magnitude == 0 || !std::isfinite(magnitude)) return 0;
  int e = static_cast<int>(std::floor(std::log10(magnitude)));
  // log10 may land one off next to a power of ten.
  if (ScaleDown(magnitude, e) >= 10) ++e;
  if (ScaleDown(magnitude, e) < 1) --e;
  return e;
}

// Significant digits of the shortest text of `x` (> 0).
int SignificantDigits(double x) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  int digits = 0;
  for (char* p = buffer; p < result.ptr && *p != 'e'; ++p) digits += (*p >= '0' && *p <= '9');
  return digits;
}

}  // namespace

double ScaleDown(double value, int exponent) {
  // Two factors, each a normal double for |exponent| <= 600 or so.
  const int first = exponent / 2;
  const int second = exponent - first;
  return value * std::pow(10.0, -first) * std::pow(10.0, -second);
}

AxisView LinearAutoView(double min, double max) {
  const double magnitude = std::max(std::fabs(min), std::fabs(max));
  AxisView view;
  view.exponent = DecimalExponent(magnitude);
  view.lower = ScaleDown(min, view.exponent);
  view.upper = ScaleDown(max, view.exponent);
  const double top = std::max(std::fabs(view.lower), std::fabs(view.upper));
  const double least = top == 0 ? 2.0 : top * kMinRelativeSpan;
  if (view.upper - view.lower < least) {
    const double middle = view.lower / 2 + view.upper / 2;
    // All equal: a tenth of the value either side; nearly equal: just enough.
    const double half = top == 0 ? 1.0 : (view.upper == view.lower ? top * 0.1 : least / 2);
    view.lower = middle - half;
    view.upper = middle + half;
  }
  return view;
}

AxisView LogAutoView(double min, double max) {
  AxisView view;
  view.exponent = DecimalExponent(max);
  view.upper = ScaleDown(max, view.exponent);
  view.lower = std::max(ScaleDown(min, view.exponent), kLogFloor);
  if (view.upper / view.lower < 1.01) {
    view.lower /= 2;
    view.upper *= 2;
  }
  return view;
}

std::string TrueValueLabel(double tick, double step, int exponent) {
  step = std::fabs(step);
  if (tick == 0 || (step > 0 && std::fabs(tick) < step * 1e-9)) return "0";
  // Enough digits to reach the step's last significant digit.
  int digits = DecimalExponent(std::fabs(tick)) + 1;
  if (step > 0) digits -= DecimalExponent(step) - SignificantDigits(step) + 1;
  digits = std::clamp(digits, 1, 17);
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, tick, std::chars_format::scientific,
                              digits - 1);
  std::string text(buffer, result.ptr);
  const size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  const int power = std::atoi(text.c_str() + e + 1) + exponent;
  if (mantissa.find('.') != std::string::npos) {
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  const bool negative = mantissa[0] == '-';
  std::string sig = mantissa.substr(negative ? 1 : 0);
  sig.erase(std::remove(sig.begin(), sig.end(), '.'), sig.end());
  std::string out = negative ? "-" : "";
  if (power < -4 || power >= 6) {
    out += sig.substr(0, 1);
    if (sig.size() > 1) out.append(".").append(sig, 1);
    out += power < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(power));
  } else if (power < 0) {
    out.append("0.").append(static_cast<size_t>(-power - 1), '0').append(sig);
  } else if (static_cast<int>(sig.size()) > power + 1) {
    out.append(sig, 0, static_cast<size_t>(power + 1))
        .append(".")
        .append(sig, static_cast<size_t>(power + 1));
  } else {
    out += sig + std::string(static_cast<size_t>(power + 1) - sig.size(), '0');
  }
  return out;
}

}  // namespace cv
