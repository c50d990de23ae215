// The main window: four input boxes, one button, and the two charts C(V)
// and 1/C^2(V).
#pragma once

#include <QWidget>
#include <memory>

#include "charts/chart_series.h"
#include "charts/chart_view.h"
#include "command/calculate_command.h"
#include "model/capacitance_sweep.h"
#include "ui/measured_overlay.h"
#include "ui_Unit1.h"

namespace cv {

// Maps the family names the window's description uses onto the Japanese
// fonts installed here (IPA, then Noto CJK JP).
void InstallFontSubstitutions();

class TForm1 : public QWidget, public Ui::TForm1, private CalculateHost {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* owner = nullptr);

  // Each chart's only series, which the command clears and fills.
  ChartSeries* Series1;
  ChartSeries* Series2;
  SweepState State;
  // What each chart does under the mouse and in its context menu.
  ChartView* View1;
  ChartView* View2;
  // A measured file over the model: loaded from a chart's menu or dropped.
  MeasuredOverlay* Measured;

 public slots:
  // Runs the Calculate command; an exception it raises is shown in the error box.
  void Button1Click();

 protected:
  bool event(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  std::string InputText(int box) override;
  PointSeries& Series(int index) override;
  void ShowNotice(std::string_view text) override;

  std::unique_ptr<ChartSeries> series1_;
  std::unique_ptr<ChartSeries> series2_;
  bool frame_fitted_ = false;
};

}  // namespace cv
