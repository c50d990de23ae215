#include "workbench/curve_look.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace cv {
namespace {

QString Tr(const char* text) {
  return QCoreApplication::translate("cv::CurveLook", text);
}

}  // namespace

CurveLook LookOf(int i) {
  // Colours that stay apart on white (and for most colour-blind eyes).
  static const QColor colours[] = {{31, 119, 180}, {214, 39, 40},  {44, 160, 44},   {148, 103, 189},
                                   {255, 127, 14}, {140, 86, 75},  {227, 119, 194}, {23, 190, 207},
                                   {188, 189, 34}, {127, 127, 127}};
  constexpr int kColours = static_cast<int>(std::size(colours));
  const int shape = (i / kColours) % 5;
  return {colours[i % kColours], static_cast<MarkerShape>(shape)};
}

QPixmap MarkerPixmap(const CurveLook& look, int size) {
  static QHash<QString, QPixmap> made;
  const QString key = QStringLiteral("%1/%2/%3")
                          .arg(look.colour.rgba())
                          .arg(static_cast<int>(look.shape))
                          .arg(size);
  if (auto it = made.find(key); it != made.end()) return *it;
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, look.shape != MarkerShape::Square);
  painter.setPen(Qt::NoPen);
  painter.setBrush(look.colour);
  const double s = size - 1.0, m = 0.5;
  switch (look.shape) {
    case MarkerShape::Disc:
      painter.drawEllipse(QRectF(m, m, s, s));
      break;
    case MarkerShape::Square:
      painter.drawRect(QRectF(m, m, s, s));
      break;
    case MarkerShape::Triangle:
      painter.drawPolygon(QPolygonF({{m + s / 2, m}, {m + s, m + s}, {m, m + s}}));
      break;
    case MarkerShape::Diamond:
      painter.drawPolygon(
          QPolygonF({{m + s / 2, m}, {m + s, m + s / 2}, {m + s / 2, m + s}, {m, m + s / 2}}));
      break;
    case MarkerShape::Cross:
      painter.setPen(QPen(look.colour, std::max(1.5, size / 4.0)));
      painter.drawLine(QPointF(m, m), QPointF(m + s, m + s));
      painter.drawLine(QPointF(m + s, m), QPointF(m, m + s));
      break;
  }
  painter.end();
  return *made.insert(key, pixmap);
}

QIcon Swatch(const CurveLook& look) {
  return QIcon(MarkerPixmap(look, 12));
}

QString CurveWhat(const MeasuredCurve& c) {
  QStringList parts;
  if (c.c_from == "circuit") {
    const QString circuit =
        c.circuit == "rc" ? QStringLiteral("Rs–(Rp‖C)") : QStringLiteral("Rs–(Rp‖CPE)");
    if (c.ceff == "C")
      parts << Tr(QT_TRANSLATE_NOOP("cv::CurveLook", "C of %1")).arg(circuit);
    else if (c.ceff == "q")
      parts << Tr(QT_TRANSLATE_NOOP("cv::CurveLook", "Q of %1")).arg(circuit);
    else
      parts << Tr(QT_TRANSLATE_NOOP("cv::CurveLook", "C_eff of %1, %2"))
                   .arg(circuit,
                        c.ceff == "hsu" ? QStringLiteral("Hsu–Mansfeld") : QStringLiteral("Brug"));
  }
  if (c.frequency) {
    MeasuredCurve only;
    only.frequency = c.frequency;
    parts << QString::fromStdString(only.Label());
  }
  if (c.direction == "sorted") {
    // Spectra's curves are in voltage order by nature; a C-V file's, by request.
    if (c.c_from != "circuit" && c.kk_failed == std::nullopt)
      parts << Tr(QT_TRANSLATE_NOOP("cv::CurveLook", "in voltage order"));
  } else if (!c.direction.empty()) {
    parts << QString::fromStdString(c.direction);
  }
  if (!c.block.empty())
    parts
        << Tr(QT_TRANSLATE_NOOP("cv::CurveLook", "block %1")).arg(QString::fromStdString(c.block));
  return parts.join(QStringLiteral(", "));
}

QString CurveLabel(const MeasuredCurve& c) {
  const QString what = CurveWhat(c);
  return QString::number(c.index) + (what.isEmpty() ? QString() : QStringLiteral(": ") + what);
}

QString CurveTitle(const MeasuredCurve& c) {
  return QFileInfo(QString::fromStdString(c.file)).fileName() + QLatin1Char(' ') + CurveLabel(c);
}

}  // namespace cv
