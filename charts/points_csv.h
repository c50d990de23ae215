// A curve's points as CSV text. Free of Qt.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

using Point = std::array<double, 2>;

// "X,Y\n" from the two names, then one "x,y\n" row per point with the
// shortest round-trip numbers and "." as the decimal point.
std::string PointsCsv(std::string_view x_name, std::string_view y_name,
                      const std::vector<Point>& points);

}  // namespace cv
