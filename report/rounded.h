// Numbers in text meant for reading: six significant digits, or a value with
// its standard error, both to the error's second significant digit. "."
// whatever the locale. JSON and CSV keep every digit; these are for the eye.
#pragma once

#include <string>

namespace cv {

// `x` to `digits` significant digits: "1.00006", "1.2e-08", "-0.0177555".
// Safe to call from several threads.
std::string Rounded(double x, int digits = 6);

// "8627.1 ± 4.8", "3.4637e-09 ± 1.8e-12": the error to two significant
// digits and the value to the same decimal place (at least two significant
// digits of its own); an error that is zero, negative or not finite leaves
// the value at six digits and the error as it is. Safe to call from several
// threads.
std::string RoundedWithError(double x, double dx);

}  // namespace cv
