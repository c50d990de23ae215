// The main window: four input boxes, one button, and the two charts C(V)
// and 1/C^2(V).
#pragma once

#include <QWidget>
#include <memory>

#include "model/capacitance_sweep.h"
#include "ui/calculate_command.h"
#include "ui_Unit1.h"

class QCPGraph;

namespace cv {

// Maps the family names the window's description uses onto the Japanese
// fonts installed here (IPA, then Noto CJK JP).
void InstallFontSubstitutions();

// A chart's only series: adding or clearing marks the chart for a redraw,
// which rescales the axes to the points present.
class ChartSeries : public PointSeries {
 public:
  ChartSeries(QCustomPlot* chart, QCPGraph* graph) : chart_(chart), graph_(graph) {}
  void Clear() override;
  void AddXY(double x, double y) override;

 private:
  QCustomPlot* chart_;
  QCPGraph* graph_;
};

class TForm1 : public QWidget, public Ui::TForm1, private CalculateHost {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* owner = nullptr);

  QCPGraph* Series1;
  QCPGraph* Series2;
  SweepState State;

 public slots:
  // Runs the Calculate command; an exception it raises is shown in the error box.
  void Button1Click();

 protected:
  bool event(QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  std::string InputText(int box) override;
  PointSeries& Series(int index) override;
  void ShowNotice(std::string_view text) override;

  ChartSeries series1_;
  ChartSeries series2_;
  bool frame_fitted_ = false;
};

}  // namespace cv
