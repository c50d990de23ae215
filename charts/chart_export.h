// Writing a chart's data and pictures to files. Every file is written to a
// temporary file in the same folder and renamed over the target only when
// complete, so a failure never leaves a half-written file.
#pragma once

#include <QByteArray>
#include <QString>

class QCustomPlot;

namespace cv {

// Writes `bytes` to `path`. Throws EFCreateError with the path and the reason.
void SaveBytes(const QString& path, const QByteArray& bytes);

// Writes a picture of `chart` to `path`: SVG or PDF (vector graphics) by the
// ending ".svg" or ".pdf", otherwise a bitmap in the format the ending names
// (PNG where it names none Qt knows), at twice the chart's size.
// Throws EFCreateError with the path and the reason.
void SaveChartImage(QCustomPlot* chart, const QString& path);

}  // namespace cv
