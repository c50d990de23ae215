#include "charts/chart_export.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageWriter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

#include "runtime/exceptions.h"

namespace cv {
namespace {

[[noreturn]] void Fail(const QString& path, const QString& reason) {
  throw EFCreateError(path.toStdString(), reason.toStdString());
}

// Draws the chart as vector graphics onto `device`, `size` units large.
bool DrawVector(QCustomPlot* chart, QPaintDevice* device, QSize size) {
  QCPPainter painter;
  if (!painter.begin(device)) return false;
  painter.setMode(QCPPainter::pmVectorized);
  painter.setMode(QCPPainter::pmNoCaching);
  chart->toPainter(&painter, size.width(), size.height());
  return painter.end();
}

void Commit(QSaveFile& file, const QString& path) {
  if (!file.commit()) Fail(path, file.errorString());
}

}  // namespace

void SaveBytes(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) Fail(path, file.errorString());
  if (file.write(bytes) != bytes.size()) Fail(path, file.errorString());
  Commit(file, path);
}

void SaveChartImage(QCustomPlot* chart, const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  const QSize size = chart->size();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) Fail(path, file.errorString());
  bool drawn = false;
  if (suffix == QLatin1String("svg")) {
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("cvplot"));
    drawn = DrawVector(chart, &svg, size);
  } else if (suffix == QLatin1String("pdf")) {
    QPdfWriter pdf(&file);
    pdf.setCreator(QStringLiteral("cvplot"));
    pdf.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(72);  // one drawing unit per point
    drawn = DrawVector(chart, &pdf, size);
  } else {
    const QByteArray format = QImageWriter::supportedImageFormats().contains(suffix.toLatin1())
                                  ? suffix.toLatin1()
                                  : QByteArray("png");
    drawn = chart->toPixmap(size.width(), size.height(), 2.0).save(&file, format.constData());
  }
  if (!drawn)
    Fail(path, file.error() != QFileDevice::NoError
                   ? file.errorString()
                   : QCoreApplication::translate("cv::ChartExport", "drawing failed"));
  Commit(file, path);
}

}  // namespace cv
