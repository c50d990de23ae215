#include "workbench/chart_marks.h"

#include <qcustomplot.h>

#include <cmath>

#include "charts/axis_scale.h"
#include "charts/chart_view.h"

namespace cv {
namespace {

QPen Dashed(QColor colour) {
  return QPen(colour, 1.2, Qt::DashLine);
}

}  // namespace

ChartMarks::ChartMarks(QCustomPlot* chart, const ChartView* view)
    : QObject(chart), chart_(chart), view_(view) {
  // After the view has chosen its ranges (it connected first).
  connect(chart, &QCustomPlot::beforeReplot, this, &ChartMarks::Place);
}

void ChartMarks::AddVertical(const QString& name, double at, const QString& label, QColor colour,
                             Side side) {
  auto* line = new QCPItemStraightLine(chart_);
  line->setPen(Dashed(colour));
  auto* text = new QCPItemText(chart_);
  text->setText(label);
  text->setColor(colour.darker(130));
  text->setPadding(QMargins(3, 1, 3, 1));
  text->setBrush(QColor(255, 255, 255, 235));
  text->setLayer(QStringLiteral("legend"));
  text->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
  text->setPositionAlignment(Qt::AlignTop | (side == kLeft ? Qt::AlignRight : Qt::AlignLeft));
  int row = 0;
  for (const Mark& m : marks_) row += m.kind == Mark::kVertical;
  marks_.push_back({name, Mark::kVertical, at, at, line, text, side, false, row});
}

void ChartMarks::AddHorizontal(const QString& name, double at, const QString& label, QColor colour,
                               Side end, bool above) {
  auto* line = new QCPItemStraightLine(chart_);
  line->setPen(Dashed(colour));
  auto* text = new QCPItemText(chart_);
  text->setText(label);
  text->setColor(colour.darker(130));
  // Clear of the line it names, which stays whole; over the lines that cross it.
  text->setPadding(above ? QMargins(3, 0, 3, 3) : QMargins(3, 3, 3, 0));
  text->setBrush(QColor(255, 255, 255, 235));
  text->setLayer(QStringLiteral("legend"));
  text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
  text->setPositionAlignment((above ? Qt::AlignBottom : Qt::AlignTop) |
                             (end == kLeft ? Qt::AlignLeft : Qt::AlignRight));
  marks_.push_back({name, Mark::kHorizontal, at, at, line, text, end, above, 0});
}

void ChartMarks::AddBand(const QString& name, double from, double to, QColor colour) {
  auto* band = new QCPItemRect(chart_);
  band->setLayer(QStringLiteral("background"));
  band->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
  band->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
  band->setPen(Qt::NoPen);
  band->setBrush(colour);
  marks_.push_back(
      {name, Mark::kBand, std::min(from, to), std::max(from, to), band, nullptr, kLeft, false, 0});
}

void ChartMarks::Clear() {
  for (const Mark& m : marks_) {
    chart_->removeItem(m.line);
    if (m.text) chart_->removeItem(m.text);
  }
  marks_.clear();
}

std::optional<double> ChartMarks::At(const QString& name) const {
  for (const Mark& m : marks_) {
    if (m.name == name) return m.at;
    if (m.kind == Mark::kBand && m.name + QStringLiteral(".to") == name) return m.to;
  }
  return std::nullopt;
}

QString ChartMarks::Label(const QString& name) const {
  for (const Mark& m : marks_)
    if (m.name == name && m.text) return static_cast<QCPItemText*>(m.text)->text();
  return {};
}

void ChartMarks::Place() {
  const int ex = view_->XView().exponent, ey = view_->YView().exponent;
  // A row of a vertical label: its text's height and a little.
  const double row_height =
      (QFontMetrics(chart_->font()).height() + 6.0) / std::max(1, chart_->axisRect()->height());
  for (const Mark& m : marks_) {
    if (m.kind == Mark::kBand) {
      auto* band = static_cast<QCPItemRect*>(m.line);
      band->topLeft->setCoords(ScaleDown(m.at, ex), 0);
      band->bottomRight->setCoords(ScaleDown(m.to, ex), 1);
      continue;
    }
    auto* line = static_cast<QCPItemStraightLine*>(m.line);
    auto* text = static_cast<QCPItemText*>(m.text);
    if (m.kind == Mark::kVertical) {
      const double x = ScaleDown(m.at, ex);
      // Two y above 0, which a logarithmic axis also takes.
      line->point1->setCoords(x, 1);
      line->point2->setCoords(x, 2);
      text->position->setCoords(x, 0.02 + row_height * m.row);
      text->setPositionAlignment(Qt::AlignTop | (m.side == kLeft ? Qt::AlignRight : Qt::AlignLeft));
    } else {
      const double y = ScaleDown(m.at, ey);
      line->point1->setCoords(0, y);
      line->point2->setCoords(1, y);
      text->position->setCoords(m.side == kLeft ? 0.01 : 0.99, y);
    }
  }
}

}  // namespace cv
