#include "charts/app_title.h"

#include <QCoreApplication>

namespace cv {

QString ApplicationTitle(const QString& path) {
  QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
  if (name.isEmpty()) return name;
  // The first character may be a surrogate pair.
  const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(first) + name.mid(first).toLower();
}

QString ApplicationTitleText() {
  return ApplicationTitle(QCoreApplication::applicationFilePath());
}

}  // namespace cv
