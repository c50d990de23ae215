// The points a chart's graph holds, in order, as the command's tests record them.
#pragma once

#include <qcustomplot.h>

#include <array>
#include <vector>

namespace cv::test {

inline std::vector<std::array<double, 2>> PointsOf(const QCPGraph* graph) {
  std::vector<std::array<double, 2>> points;
  for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
    points.push_back({it->key, it->value});
  return points;
}

}  // namespace cv::test
