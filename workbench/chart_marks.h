// Marks on a chart in true values: labelled lines across it at an x or a y,
// and shaded bands between two x, redrawn in the view's units on each replot
// so that they follow zoom and pan. GUI thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

class QCustomPlot;
class QCPAbstractItem;

namespace cv {

class ChartView;

class ChartMarks : public QObject {
  Q_OBJECT
 public:
  ChartMarks(QCustomPlot* chart, const ChartView* view);

  // Where a line's label goes: beside a vertical line on its left or right
  // side, near the top (lines in turn a row lower); under a horizontal line
  // at the chart's left or right end, or over it.
  enum Side { kLeft, kRight };
  // A vertical line at x = `at`.
  void AddVertical(const QString& name, double at, const QString& label, QColor colour, Side side);
  // A horizontal line at y = `at`; `above`: its label over the line.
  void AddHorizontal(const QString& name, double at, const QString& label, QColor colour, Side end,
                     bool above);
  // A band over the whole height from x = `from` to `to`.
  void AddBand(const QString& name, double from, double to, QColor colour);
  void Clear();

  // The value of the mark called `name` (a band: its start; "NAME.to" its end).
  std::optional<double> At(const QString& name) const;
  // The label of the mark called `name`, "" where there is none.
  QString Label(const QString& name) const;

 private:
  struct Mark {
    QString name;
    enum { kVertical, kHorizontal, kBand } kind;
    double at, to;
    QCPAbstractItem *line, *text;
    Side side;
    bool above;
    int row;  // a vertical label's row from the top
  };
  void Place();

  QCustomPlot* chart_;
  const ChartView* view_;
  std::vector<Mark> marks_;
};

}  // namespace cv
