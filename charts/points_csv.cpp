#include "charts/points_csv.h"

#include "runtime/shortest_text.h"

namespace cv {

std::string PointsCsv(std::string_view x_name, std::string_view y_name,
                      const std::vector<Point>& points) {
  std::string text;
  text.reserve(16 + points.size() * 44);
  text.append(x_name).append(",").append(y_name).append("\n");
  for (const Point& p : points)
    text.append(ShortestText(p[0])).append(",").append(ShortestText(p[1])).append("\n");
  return text;
}

}  // namespace cv
