// One run of the Calculate command on four texts, kept whole: the inputs it
// stored before any error, both curves' points, the notices in order and the
// error. What cvsweep --json prints and the Python module returns.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace cv {

struct SweepRecord {
  std::vector<double> inputs;  // N, εr, Vbi, A as stored, up to the error
  std::vector<std::array<double, 2>> capacitance, inverse_square;  // (V, C), (V, 1/C²)
  std::vector<std::string> notices;
  struct Error {
    std::string class_name;  // "EConvertError", "EZeroDivide", …
    std::string message;
  };
  std::optional<Error> error;
};

// Runs the command on `texts` with "." as the decimal point, as cvsweep does.
SweepRecord RecordSweep(const std::array<std::string, 4>& texts);

}  // namespace cv
