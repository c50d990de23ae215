#include "charts/chart_series.h"

#include <qcustomplot.h>

#include <algorithm>

namespace cv {

ChartSeries::ChartSeries(QCustomPlot* chart, QCPGraph* graph) : chart_(chart), graph_(graph) {}

void ChartSeries::Touch() {
  dirty_ = true;
  chart_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartSeries::Widen(const Point& p) {
  if (points_.size() == 1) {
    min_ = max_ = p;
    return;
  }
  for (int i = 0; i < 2; ++i) {
    min_[i] = std::min(min_[i], p[i]);
    max_[i] = std::max(max_[i], p[i]);
  }
}

void ChartSeries::Clear() {
  points_.clear();
  Touch();
}

void ChartSeries::AddXY(double x, double y) {
  const Point p{x, y};
  if (points_.empty() || points_.back()[0] <= x) {
    points_.push_back(p);
  } else {
    auto at = std::upper_bound(points_.begin(), points_.end(), x,
                               [](double key, const Point& q) { return key < q[0]; });
    points_.insert(at, p);
  }
  Widen(p);
  Touch();
}

void ChartSeries::SetPoints(std::vector<Point> points) {
  const auto by_x = [](const Point& a, const Point& b) { return a[0] < b[0]; };
  // A sweep usually comes in order: a million points need no sort then.
  if (!std::is_sorted(points.begin(), points.end(), by_x))
    std::stable_sort(points.begin(), points.end(), by_x);
  points_ = std::move(points);
  if (!points_.empty()) min_ = max_ = points_.front();
  for (const Point& p : points_)
    for (int i = 0; i < 2; ++i) {
      min_[i] = std::min(min_[i], p[i]);
      max_[i] = std::max(max_[i], p[i]);
    }
  Touch();
}

void ChartSeries::Draw(const AxisView& x, const AxisView& y, bool log_y) {
  if (!dirty_ && drawn_x_.exponent == x.exponent && drawn_y_.exponent == y.exponent &&
      drawn_log_ == log_y)
    return;
  QVector<QCPGraphData> drawn;
  drawn.reserve(static_cast<qsizetype>(points_.size()));
  for (const Point& p : points_) {
    double value = ScaleDown(p[1], y.exponent);
    if (log_y) value = std::max(value, kLogFloor);
    drawn.append(QCPGraphData(ScaleDown(p[0], x.exponent), value));
  }
  graph_->data()->set(drawn, true);
  dirty_ = false;
  drawn_x_ = x;
  drawn_y_ = y;
  drawn_log_ = log_y;
}

}  // namespace cv
