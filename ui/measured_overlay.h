// A measured C-V file over the model: its points as markers on both charts,
// the fitted line on the 1/C² chart, and the analysis window that fits it.
// The Calculate command never touches any of it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "charts/chart_series.h"

class QCustomPlot;
class QLineEdit;
class QMenu;

namespace cv {

class AnalysisWindow;
class ChartView;

class MeasuredOverlay : public QObject {
  Q_OBJECT
 public:
  struct Targets {
    QCustomPlot* chart1;
    QCustomPlot* chart2;
    ChartView* view1;
    ChartView* view2;
    QLineEdit* n_box;
    QLineEdit* epsr_box;
    QLineEdit* vbi_box;
    QLineEdit* area_box;
    QWidget* window;
  };
  explicit MeasuredOverlay(const Targets& targets);
  ~MeasuredOverlay() override;

  // Reads `path` and shows it in place of any earlier measurement, opening the
  // analysis window. Throws EInOutError (file and line); then nothing changes.
  void Load(const QString& path);
  // Asks for a file and loads it; a failure shows the error box. Where
  // open_elsewhere is set, asks for any number of files and hands them on.
  void AskAndLoad();
  // Where measured files go instead of this overlay (the workbench).
  std::function<void(const QStringList&)> open_elsewhere;
  // Load with the error box for failures (a dropped file).
  void LoadShowingErrors(const QString& path);
  // Clears the measurement, the fitted line, and closes the analysis window.
  void Remove();
  bool HasData() const { return capacitance_ && capacitance_->Count() > 0; }

  // The measurement's curves; null until the first file is loaded.
  ChartSeries* Capacitance() const { return capacitance_.get(); }
  ChartSeries* InverseSquare() const { return inverse_square_.get(); }
  ChartSeries* FitLine() const { return fit_line_.get(); }
  AnalysisWindow* Analysis() const { return analysis_; }

 private:
  void AddGraphs();
  void AddMenuEntries(QMenu* menu);
  void DrawFit();

  Targets targets_;
  std::unique_ptr<ChartSeries> capacitance_;
  std::unique_ptr<ChartSeries> inverse_square_;
  std::unique_ptr<ChartSeries> fit_line_;
  AnalysisWindow* analysis_;
};

}  // namespace cv
