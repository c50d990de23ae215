/*
 * Makes one chart with its view and refills it for each drawing. Add creates a graph and wraps it
 * in a series owned here, Show hands the view raw pointers to those series and fits the view, and
 * Clear empties all three holders.
 */
#include "workbench/plot_panel.h"

#include <qcustomplot.h>

#include "charts/chart_series.h"

namespace cv {

PlotPanel::PlotPanel(QWidget* parent, const Axes& axes) : chart_(new QCustomPlot(parent)) {
  chart_->setObjectName(QLatin1String(axes.name));
  chart_->setMinimumSize(300, 220);
  chart_->xAxis->setLabel(axes.x_label);
  chart_->yAxis->setLabel(axes.y_label);
  chart_->setAutoAddPlottableToLegend(false);
  view_ = new ChartView(chart_, nullptr, axes.y);
  view_->ReplaceSeries({});
  view_->SetXQuantity(axes.x);
}

// Defined here, where ChartSeries is a complete type, because the unique_ptrs need it to delete
// their series.
PlotPanel::~PlotPanel() = default;

void PlotPanel::Clear() {
  // The view was handed raw pointers, so it lets go before the series are destroyed, and the
  // series go before the graphs they were built on.
  view_->ReplaceSeries({});
  series_.clear();
  chart_->clearGraphs();
}

ChartSeries* PlotPanel::Add(QColor colour, bool markers, int size, bool dashed) {
  QCPGraph* graph = chart_->addGraph();
  if (markers) {
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, size));
  } else {
    graph->setPen(QPen(colour, 1.5, dashed ? Qt::DashLine : Qt::SolidLine));
  }
  // The returned pointer stays valid while series_ grows, since only the unique_ptr moves; Clear
  // ends it.
  series_.push_back(std::make_unique<ChartSeries>(chart_, graph));
  return series_.back().get();
}

void PlotPanel::Show(bool log_y) {
  std::vector<ChartSeries*> series;
  for (auto& s : series_) series.push_back(s.get());
  view_->ReplaceSeries(std::move(series));
  if (log_y && view_->CanUseLogY()) view_->SetLogY(true);
  view_->ResetView();
}

}  // namespace cv
