// A chart's curve: the exact points, and the graph that draws them scaled to
// the chart's current view.
#pragma once

#include <QObject>
#include <vector>

#include "charts/axis_scale.h"
#include "charts/points_csv.h"
#include "command/calculate_command.h"

class QCustomPlot;
class QCPGraph;

namespace cv {

class ChartSeries : public PointSeries {
 public:
  // Draws with `graph`, a graph of `chart`.
  ChartSeries(QCustomPlot* chart, QCPGraph* graph);

  // Removes every point and marks the chart for a redraw.
  void Clear() override;
  // Adds (x, y) after the last point whose x is <= x; marks the chart for a redraw.
  void AddXY(double x, double y) override;
  // Replaces all points at once (any order; kept sorted by x, stable).
  void SetPoints(std::vector<Point> points);

  const std::vector<Point>& Points() const { return points_; }
  int Count() const { return static_cast<int>(points_.size()); }
  QCPGraph* Graph() const { return graph_; }

  // The bounds of the points (meaningless when there are none).
  double MinX() const { return min_[0]; }
  double MaxX() const { return max_[0]; }
  double MinY() const { return min_[1]; }
  double MaxY() const { return max_[1]; }

  // Fills the graph with the points as drawn in the views `x` and `y`; in a
  // logarithmic y view values are raised to its floor. Cheap when nothing changed.
  void Draw(const AxisView& x, const AxisView& y, bool log_y);

 private:
  void Touch();
  void Widen(const Point& p);

  QCustomPlot* chart_;
  QCPGraph* graph_;
  std::vector<Point> points_;
  Point min_{};
  Point max_{};
  bool dirty_ = true;
  AxisView drawn_x_{};
  AxisView drawn_y_{};
  bool drawn_log_ = false;
};

}  // namespace cv
