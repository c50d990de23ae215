// What the charts write, read back: files, CSV points, picture formats.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

#include "charts/points_csv.h"

namespace cv::test {

inline QString ReadFile(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}

// "X,Y" CSV text back into its points; the header row into `header`.
inline std::vector<Point> ParseCsv(const QString& text, QString* header) {
  const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
  *header = lines.value(0);
  std::vector<Point> points;
  for (int i = 1; i < lines.size(); ++i)
    points.push_back({lines[i].section(',', 0, 0).toDouble(), lines[i].section(',', 1).toDouble()});
  return points;
}

// Each picture format the charts save, and how its file begins.
struct ImageFormat {
  const char* name;
  QByteArray magic;
};
inline const ImageFormat kImageFormats[] = {
    {"c.png", "\x89PNG"}, {"c.svg", "<?xml"}, {"c.pdf", "%PDF"}};

}  // namespace cv::test
