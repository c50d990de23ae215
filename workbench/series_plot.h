// N and V0 of the checked curves against frequency (dispersion),
// temperature (the files' own, else a number in the name) or file order,
// with error bars: N on a logarithmic left axis, V0 on the right.
#pragma once

#include <QWidget>
#include <vector>

#include "fitting/series.h"

class QComboBox;
class QCustomPlot;

namespace cv {

class SeriesPlot : public QWidget {
  Q_OBJECT
 public:
  explicit SeriesPlot(QWidget* parent = nullptr);

  // The fits to plot; `curves[i]` is the curve of `fits[i]`.
  void SetFits(std::vector<const MeasuredCurve*> curves, std::vector<FitReport> fits);
  void SetAxis(SeriesAxis axis);
  SeriesAxis Axis() const;
  const std::vector<SeriesPoint>& Points() const { return points_; }
  QCustomPlot* Plot() const { return plot_; }

 private:
  void Redraw();

  QComboBox* axis_;
  QCustomPlot* plot_;
  std::vector<const MeasuredCurve*> curves_;
  std::vector<FitReport> fits_;
  std::vector<SeriesPoint> points_;
};

}  // namespace cv
