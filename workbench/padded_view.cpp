#include "workbench/padded_view.h"

#include <qcustomplot.h>

#include <cmath>

#include "charts/chart_view.h"

namespace cv {

void KeepPointsInside(QCustomPlot* chart, const ChartView* view, double fraction) {
  QObject::connect(chart, &QCustomPlot::beforeReplot, chart, [chart, view, fraction] {
    if (!view->IsAutoView()) return;  // the user's view, or one widened already
    for (QCPAxis* axis : {chart->xAxis, chart->yAxis}) {
      const QCPRange r = axis->range();
      if (axis->scaleType() == QCPAxis::stLogarithmic) {
        if (!(r.lower > 0)) continue;
        const double k = std::pow(r.upper / r.lower, fraction);
        axis->setRange(r.lower / k, r.upper * k);
      } else {
        const double pad = fraction * r.size();
        axis->setRange(r.lower - pad, r.upper + pad);
      }
    }
  });
}

}  // namespace cv
