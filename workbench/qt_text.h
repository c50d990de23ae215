// The workbench's numbers and texts as the windows' cells and labels take them.
#pragma once

#include <QString>
#include <string>

#include "report/report.h"
#include "workbench/value_text.h"

namespace cv {

inline QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
// Every digit: the shortest text that reads back as `x`.
inline QString Full(double x) {
  return Q(ResultText(x));
}
// 4 significant digits.
inline QString Short(double x) {
  return Q(ShortValue(x));
}
// "0.0835 ± 0.0024": the value to its error's two digits.
inline QString WithError(double x, double error) {
  return Q(ValueWithSmallError(x, error));
}

}  // namespace cv
