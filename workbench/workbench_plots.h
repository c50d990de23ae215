// The workbench's five plots, large and growing with the window: 1/C² against
// V with the fitted lines and the fit window shaded, C against V with the
// fitted junction's model, the doping profile N against depth W, the local
// doping N_CV against V with the chosen window and the fitted N with its
// stated uncertainty, and the residuals of the fits. Each has the charts'
// readout, zoom, reset and export.
// A curve of more than 20000 points is drawn with an even selection of them.
#pragma once

#include <QColor>
#include <QWidget>
#include <memory>
#include <vector>

#include "fitting/curve_fit.h"

class QCustomPlot;

namespace cv {

class ChartSeries;
class ChartView;
class FitWindowSelection;

class WorkbenchPlots : public QWidget {
  Q_OBJECT
 public:
  explicit WorkbenchPlots(QWidget* parent = nullptr);
  ~WorkbenchPlots() override;

  struct Shown {
    const MeasuredCurve* curve;
    const CurveAnalysis* analysis;
    QColor colour;
  };
  // Draws these curves (the first one's fit window shaded), every view reset.
  void Show(const std::vector<Shown>& shown);

  enum Which { kMottSchottky, kCapacitance, kProfile, kDopingAgainstV, kResiduals, kPlots };
  QCustomPlot* Plot(Which which) const { return plots_[which].chart; }
  ChartView* View(Which which) const { return plots_[which].view; }
  // How many curves a plot draws now (markers and lines).
  int SeriesCount(Which which) const { return static_cast<int>(plots_[which].series.size()); }

 signals:
  // Shift+drag across the 1/C² plot, or a dragged edge of the window, chose a fit window, V.
  void windowSelected(double from, double to);

 private:
  struct PlotParts {
    QCustomPlot* chart = nullptr;
    ChartView* view = nullptr;
    std::vector<std::unique_ptr<ChartSeries>> series;
  };
  ChartSeries* AddSeries(Which which, QColor colour, bool markers, Qt::PenStyle line = Qt::NoPen);
  PlotParts plots_[kPlots];
  FitWindowSelection* selection_ = nullptr;
  FitWindowSelection* doping_selection_ = nullptr;  // the same on the N_CV plot
};

}  // namespace cv
