// Real input for the real-X tests: xdotool moves, clicks and Shift+drags.
#pragma once

#include <qcustomplot.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "charts/axis_scale.h"

namespace cv::test {

// Runs xdotool with `args` to its end.
inline void Xdo(const QStringList& args) {
  QProcess p;
  p.start("xdotool", args);
  p.waitForFinished(10000);
}

inline void MoveTo(QPoint global) {
  Xdo({"mousemove", QString::number(global.x()), QString::number(global.y())});
}

// Clicks the left button at `local` in `w`.
inline void ClickAt(QWidget* w, QPoint local) {
  MoveTo(w->mapToGlobal(local));
  Xdo({"click", "1"});
}

// Holds Shift and drags the left button in `w` from `from` to `to` (local
// pixels), the last 20 px as a second move so that the drag is seen moving.
inline void ShiftDragPixels(QWidget* w, QPoint from, QPoint to) {
  MoveTo(w->mapToGlobal(from));
  Xdo({"keydown", "shift"});
  Xdo({"mousedown", "1"});
  const QPoint end = w->mapToGlobal(to);
  Xdo({"mousemove", "--delay", "20", QString::number(end.x() - 20), QString::number(end.y())});
  MoveTo(end);
  Xdo({"mouseup", "1"});
  Xdo({"keyup", "shift"});
}

// Holds Shift and drags across `chart` from voltage `from` to `to`, at mid
// height; `exponent` is the x view's.
inline void ShiftDrag(QCustomPlot* chart, int exponent, double from, double to) {
  auto at = [&](double v) {
    return QPoint(qRound(chart->xAxis->coordToPixel(ScaleDown(v, exponent))),
                  chart->axisRect()->center().y());
  };
  ShiftDragPixels(chart, at(from), at(to));
}

}  // namespace cv::test
