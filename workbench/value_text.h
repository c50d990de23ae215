// Numbers as the results table shows them: a value with its standard error
// rounded to the error's two significant digits, and inputs as typed.
#pragma once

#include <string>

namespace cv {

// "0.6123 ± 0.0046", "(2.2064 ± 0.0012)×10²²"; the value alone, to 4
// significant digits, where the error is zero or not finite.
std::string ValueWithError(double value, double error);

// A number in the table without an error: 4 significant digits, "1.00×10⁵".
std::string ShortValue(double value);

// ValueWithError, except that an error below a part in 10⁹ of the value
// (data from a model) is shown as a number of its own, not as sixteen digits
// of the value: "1.00×10⁵ ± 1.2×10⁻¹¹".
std::string ValueWithSmallError(double value, double error);

}  // namespace cv
