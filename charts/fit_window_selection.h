// The fit window on a chart: shaded across the plot's height, chosen by
// Shift+drag or by dragging one of its edges (a plain drag elsewhere pans),
// drawn in the view's units whatever exponent the axis shows. Its edges are
// drawn as handles. GUI thread only.
#pragma once

#include <QObject>

class QCustomPlot;
class QCPItemRect;
class QCPItemLine;

namespace cv {

class ChartView;

class FitWindowSelection : public QObject {
  Q_OBJECT
 public:
  FitWindowSelection(QCustomPlot* chart, ChartView* view);

  // Shades [from, to] (V); Hide() removes the shade.
  void Show(double from, double to);
  void Hide();
  bool Shown() const { return on_; }
  // The edges' pixels on the chart, for tests and the cursor.
  double EdgePixel(int edge) const;

 signals:
  // A fit window was chosen, from <= to, in the chart's x units.
  void selected(double from, double to);

 private:
  // -1 or 1 where `pixel_x` is on the window's left or right edge, else 0.
  int EdgeAt(double pixel_x) const;

  QCustomPlot* chart_;
  ChartView* view_;
  QCPItemRect* shade_;
  QCPItemLine* edges_[2];
  double from_ = 0, to_ = 0;
  bool on_ = false;
  int dragged_edge_ = 0;  // the edge being dragged, as EdgeAt gives it
};

}  // namespace cv
