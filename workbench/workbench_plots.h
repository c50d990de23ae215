// The workbench's five plots, large and growing with the window: 1/C² against
// V with the fitted lines and the fit window shaded, C against V with the
// fitted junction's model, the doping profile N against depth W, the local
// doping N_CV against V with the chosen window and the fitted N with its
// stated uncertainty, and the residuals of the fits. Each has the charts'
// readout, zoom, reset and export.
// The chosen curve is drawn larger, on top, with its own fit window shaded;
// a legend names the curves where a few share the plots, and the readout
// names the curve under the mouse; a click on a point chooses its curve.
// Fit lines on 1/C² run on to 1/C² = 0, so that V0 can be checked by eye.
// A curve of more than 20000 points is drawn with an even selection of them.
// GUI thread only.
#pragma once

#include <QColor>
#include <QWidget>
#include <memory>
#include <vector>

#include "fitting/curve_fit.h"
#include "workbench/curve_look.h"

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
    CurveLook look;
  };
  // Draws these curves, `chosen` (an index into them, or -1: the first
  // fitted one) on top with its fit window shaded; every view reset.
  void Show(const std::vector<Shown>& shown, int chosen = -1);
  // The curve `Show` made the chosen one, or -1.
  int Chosen() const { return chosen_; }
  // The legend is drawn for this many curves at most.
  static constexpr int kLegendMost = 8;
  // The hint drawn on the 1/C² plot about the window's handles.
  QString WindowHint() const;

  enum Which { kMottSchottky, kCapacitance, kProfile, kDopingAgainstV, kResiduals, kPlots };
  QCustomPlot* Plot(Which which) const { return plots_[which].chart; }
  ChartView* View(Which which) const { return plots_[which].view; }
  // How many curves a plot draws now (markers and lines).
  int SeriesCount(Which which) const { return static_cast<int>(plots_[which].series.size()); }

 signals:
  // Shift+drag across the 1/C² plot, or a dragged edge of the window, chose
  // a fit window, V, rounded to `digits` decimals (a tenth of a pixel's
  // width at most).
  void windowSelected(double from, double to, int digits);
  // A click on a point of curve `index` (of the last Show).
  void curveClicked(int index);

 private:
  struct PlotParts {
    QCustomPlot* chart = nullptr;
    ChartView* view = nullptr;
    std::vector<std::unique_ptr<ChartSeries>> series;
  };
  ChartSeries* AddSeries(Which which, int owner, const CurveLook& look, bool markers,
                         Qt::PenStyle line = Qt::NoPen, double width = 1.5, int size = 5);
  // The curve (index into the last Show) that series `series` of plot `which` draws, or -1.
  int OwnerOf(int which, const ChartSeries* series) const;
  // Rounds a window chosen on `which` to its pixels' resolution and passes it on.
  void Chose(Which which, double from, double to);
  PlotParts plots_[kPlots];
  std::vector<std::vector<int>> owners_ =
      std::vector<std::vector<int>>(kPlots);  // curve of each series
  std::vector<QString> titles_;               // of the curves shown
  int chosen_ = -1;
  bool legend_ = false;  // the curves shown want a legend (where it has room)
  FitWindowSelection* selection_ = nullptr;
  FitWindowSelection* doping_selection_ = nullptr;  // the same on the N_CV plot
};

}  // namespace cv
