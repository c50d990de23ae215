// One chart of the spectra and admittance windows: the plot, its view
// (readout, zoom, menu, export) and the series drawn in it, replaced whole
// on each redraw.
#pragma once

#include <QColor>
#include <QString>
#include <memory>
#include <vector>

#include "charts/chart_view.h"

class QCustomPlot;
class QWidget;

namespace cv {

class ChartSeries;

class PlotPanel {
 public:
  struct Axes {
    const char* name;  // the chart's object name
    QString x_label, y_label;
    ChartView::Quantity x, y;  // for the readout and the exported columns
  };
  // A chart child of `parent`, empty.
  PlotPanel(QWidget* parent, const Axes& axes);
  ~PlotPanel();

  QCustomPlot* Chart() const { return chart_; }
  ChartView* View() const { return view_; }
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  // Removes every series.
  void Clear();
  // A new series in `colour`: discs of `size` pixels, or a line (dashed where asked).
  ChartSeries* Add(QColor colour, bool markers, int size = 5, bool dashed = false);
  // Hands the series to the view and fits the view to them; a logarithmic y
  // axis where asked and the values allow it.
  void Show(bool log_y = false);

 private:
  QCustomPlot* chart_;
  ChartView* view_;
  std::vector<std::unique_ptr<ChartSeries>> series_;
};

}  // namespace cv
