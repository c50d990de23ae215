#include "charts/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace cv {

bool LoadTranslations(const QLocale& locale) {
  auto* app = QCoreApplication::instance();
  // Qt's own texts: the standard dialogs' buttons, the line edits' menus.
  auto* qt = new QTranslator(app);
  if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  const QString here = QCoreApplication::applicationDirPath();
  for (const QString& folder : {here + QStringLiteral("/../translations"),
                                here + QStringLiteral("/../share/cvplot/translations")}) {
    auto* own = new QTranslator(app);
    if (own->load(locale, QStringLiteral("cvplot"), QStringLiteral("_"), QDir::cleanPath(folder))) {
      QCoreApplication::installTranslator(own);
      return true;
    }
    delete own;
  }
  return false;
}

}  // namespace cv
