#include "charts/fit_window_selection.h"

#include <qcustomplot.h>

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "charts/chart_view.h"

namespace cv {

FitWindowSelection::FitWindowSelection(QCustomPlot* chart, ChartView* view)
    : QObject(chart), chart_(chart), view_(view), shade_(new QCPItemRect(chart)) {
  shade_->setLayer(QStringLiteral("background"));
  shade_->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
  shade_->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
  shade_->topLeft->setCoords(0, 0);
  shade_->bottomRight->setCoords(0, 1);
  shade_->setPen(Qt::NoPen);
  shade_->setBrush(QColor(255, 200, 0, 50));
  shade_->setVisible(false);
  for (QCPItemLine*& edge : edges_) {
    edge = new QCPItemLine(chart);
    edge->setLayer(QStringLiteral("background"));
    edge->start->setTypeY(QCPItemPosition::ptAxisRectRatio);
    edge->end->setTypeY(QCPItemPosition::ptAxisRectRatio);
    edge->setPen(QPen(QColor(215, 140, 0), 3));
    edge->setVisible(false);
  }
  // Follow the view: the shade's x is drawn in the view's units.
  connect(chart, &QCustomPlot::beforeReplot, this, [this] {
    if (!on_) return;
    const int e = view_->XView().exponent;
    shade_->topLeft->setCoords(ScaleDown(from_, e), 0);
    shade_->bottomRight->setCoords(ScaleDown(to_, e), 1);
    for (int i = 0; i < 2; ++i) {
      const double x = ScaleDown(i == 0 ? from_ : to_, e);
      edges_[i]->start->setCoords(x, 0);
      edges_[i]->end->setCoords(x, 1);
    }
  });
  chart->selectionRect()->setPen(QPen(QColor(200, 120, 0), 1, Qt::DashLine));
  connect(chart, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) {
    const bool select = e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier);
    chart_->setSelectionRectMode(select ? QCP::srmCustom : QCP::srmNone);
    dragged_edge_ = select || e->button() != Qt::LeftButton ? 0 : EdgeAt(e->position().x());
    if (dragged_edge_) chart_->setInteraction(QCP::iRangeDrag, false);
  });
  connect(chart, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
    if (dragged_edge_) {
      const double v =
          ScaleDown(chart_->xAxis->pixelToCoord(e->position().x()), -view_->XView().exponent);
      (dragged_edge_ < 0 ? from_ : to_) = v;
      chart_->replot(QCustomPlot::rpQueuedReplot);
    } else {
      // The edges show that they can be taken.
      chart_->setCursor(EdgeAt(e->position().x()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    }
  });
  connect(chart, &QCustomPlot::mouseRelease, this, [this](QMouseEvent*) {
    if (!dragged_edge_) return;
    dragged_edge_ = 0;
    chart_->setInteraction(QCP::iRangeDrag, true);
    emit selected(std::min(from_, to_), std::max(from_, to_));
  });
  connect(chart->selectionRect(), &QCPSelectionRect::accepted, this,
          [this](const QRect& rect, QMouseEvent*) {
            const double a = chart_->xAxis->pixelToCoord(rect.left());
            const double b = chart_->xAxis->pixelToCoord(rect.right());
            const int exponent = view_->XView().exponent;
            chart_->setSelectionRectMode(QCP::srmNone);
            emit selected(ScaleDown(std::min(a, b), -exponent),
                          ScaleDown(std::max(a, b), -exponent));
          });
}

void FitWindowSelection::Show(double from, double to) {
  on_ = true;
  from_ = from;
  to_ = to;
  shade_->setVisible(true);
  for (QCPItemLine* edge : edges_) edge->setVisible(true);
}

void FitWindowSelection::Hide() {
  on_ = false;
  shade_->setVisible(false);
  for (QCPItemLine* edge : edges_) edge->setVisible(false);
}

double FitWindowSelection::EdgePixel(int edge) const {
  return chart_->xAxis->coordToPixel(ScaleDown(edge < 0 ? from_ : to_, view_->XView().exponent));
}

int FitWindowSelection::EdgeAt(double pixel_x) const {
  if (!on_) return 0;
  const int e = view_->XView().exponent;
  constexpr double kGrip = 5;  // pixels either side of an edge
  if (std::fabs(chart_->xAxis->coordToPixel(ScaleDown(from_, e)) - pixel_x) <= kGrip) return -1;
  if (std::fabs(chart_->xAxis->coordToPixel(ScaleDown(to_, e)) - pixel_x) <= kGrip) return 1;
  return 0;
}

}  // namespace cv
