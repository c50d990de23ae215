// The main window: four input boxes, one button, and the two charts C(V)
// and 1/C^2(V).
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "charts/chart_series.h"
#include "charts/chart_view.h"
#include "command/calculate_command.h"
#include "model/capacitance_sweep.h"
#include "ui_Unit1.h"

class QMenu;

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
  // Where measured files go, chosen from a chart's menu or dropped on the
  // window (the workbench); unset: the menu entry is not offered.
  std::function<void(const QStringList&)> open_measured;

  // Puts a junction into the four boxes as the shortest text of each number
  // (N, εr, Vbi, A), as a fit's "Use N and Vbi" does.
  void SetInputs(double n, double epsr, double vbi, double area);

 public slots:
  // Runs the Calculate command; an exception it raises is shown in the error box.
  void Button1Click();

 protected:
  bool event(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void changeEvent(QEvent* e) override;
  // The Menu key and Shift+F10 open the charts' menu (the one under the
  // mouse, else Chart1's): the keyboard's way to its entries and the workbench.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  std::string InputText(int box) override;
  PointSeries& Series(int index) override;
  void ShowNotice(std::string_view text) override;
  void AddMeasuredEntry(QMenu* menu);

  std::unique_ptr<ChartSeries> series1_;
  std::unique_ptr<ChartSeries> series2_;
  bool frame_fitted_ = false;
};

}  // namespace cv
