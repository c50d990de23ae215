// What a chart does beyond drawing its curve: an automatic view that shows
// every point with true-value labels, zoom and pan, a readout of the nearest
// point under the mouse, a logarithmic y axis, and a context menu that copies
// and saves the data and saves pictures. A chart that can take the keyboard
// focus (its window decides) opens its menu from the Menu key or Shift+F10,
// and shows a dotted frame while it has the focus. GUI thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QSharedPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "charts/axis_scale.h"
#include "charts/chart_series.h"

class QCustomPlot;
class QCPItemTracer;
class QCPItemRect;
class QMenu;
class QMouseEvent;
class QCPAxisTicker;

namespace cv {

class ChartView : public QObject {
  Q_OBJECT
 public:
  // What the chart's y axis shows: "C", "F", the CSV column "C".
  struct Quantity {
    QString symbol;
    QString unit;
    QString csv_name;
  };

  // Takes over `chart`, whose first graph draws `series`, the chart's own curve.
  ChartView(QCustomPlot* chart, ChartSeries* series, Quantity y);
  ~ChartView() override;

  // Adds another curve to the view (drawn, in the automatic view, readable).
  void AddSeries(ChartSeries* series);
  // Replaces every curve; the first (if any) is the one copied and saved as data.
  void ReplaceSeries(std::vector<ChartSeries*> series);
  // What the x axis shows (by default V, "V", the CSV column "V").
  void SetXQuantity(Quantity x) { x_quantity_ = std::move(x); }

  // Fewer ticks on a small chart, so that their labels never run together.
  void SetCompactTicks(bool on) { compact_ticks_ = on; }

  // Back to the automatic view: every point of every curve in view.
  void ResetView();
  bool IsAutoView() const { return auto_view_; }

  // The logarithmic y axis; it can be turned on only while every value is > 0.
  bool CanUseLogY() const;
  bool LogY() const { return log_y_; }
  void SetLogY(bool on);

  // The views the axes now show.
  const AxisView& XView() const { return x_; }
  const AxisView& YView() const { return y_; }

  // The readout of the point nearest to `pos` (chart pixels), shown with a
  // dot on the curve and a tooltip; empty over an empty chart.
  QString ShowReadoutAt(QPoint pos);
  void HideReadout();
  QString Readout() const { return readout_; }

  // Names the curve of a readout ("a.txt 1: 1 kHz"); unset or empty: unnamed.
  std::function<QString(const ChartSeries*)> series_name;

  // The curve with a point within `radius` pixels of `pos`, or null.
  const ChartSeries* SeriesAt(QPoint pos, double radius) const;

  // Opens the context menu as the Menu key does: at the chart's middle.
  void OpenMenuFromKeyboard();

  // The chart's own curve as CSV text ("V,C" header).
  QString DataCsv() const;
  void CopyData() const;
  // Write the data or a picture; throw EFCreateError on failure.
  void SaveData(const QString& path) const;
  void SaveImage(const QString& path);

  // The context menu as it would open now (object name "ChartMenu").
  std::unique_ptr<QMenu> BuildMenu();

 signals:
  // The menu is being built: the window may add its own entries.
  void menuBuilding(QMenu* menu);
  // A click (no drag) near a point of `series`.
  void seriesClicked(const ChartSeries* series);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BeforeReplot();
  void AskAndSaveData();
  void AskAndSaveImage();
  std::vector<ChartSeries*> NonEmpty() const;
  // The series and index of the point nearest `pos`, and its distance in pixels.
  const ChartSeries* Nearest(QPoint pos, size_t* index, double* distance) const;

  QCustomPlot* chart_;
  std::vector<ChartSeries*> series_;
  Quantity y_quantity_;
  Quantity x_quantity_{QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("V")};
  AxisView x_{};
  AxisView y_{};
  bool auto_view_ = true;
  bool log_y_ = false;
  bool applying_ = false;
  bool compact_ticks_ = false;
  QCPItemTracer* tracer_;
  QCPItemRect* focus_frame_;
  QPoint pressed_at_;
  QString readout_;
  QSharedPointer<QCPAxisTicker> linear_ticker_;
  QSharedPointer<QCPAxisTicker> log_ticker_;
};

}  // namespace cv
