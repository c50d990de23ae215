// The windows in the user's language: the program's own translations and
// Qt's, chosen by the system locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
// English is the source and the fallback.
#pragma once

#include <QLocale>

namespace cv {

// Loads and installs, for `locale`, cvplot's translation from the first of
// the folders beside the program (../translations in a build,
// ../share/cvplot/translations installed) that holds one, and Qt's own
// (qtbase) from Qt's folder. Returns whether cvplot's was found. Call once,
// after the application object is made.
bool LoadTranslations(const QLocale& locale = QLocale::system());

}  // namespace cv
