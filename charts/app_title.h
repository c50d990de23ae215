// The application's title: the caption of its message boxes and its taskbar text.
#pragma once

#include <QString>

namespace cv {

// The title that the program's file `path` gives: the file name without its
// folder, cut at its first ".", every character after the first in lower case
// (any script: "PLOTÄÖ" gives "Plotäö"). "/usr/bin/cvplot" gives "cvplot".
QString ApplicationTitle(const QString& path);

// The title of the running program.
QString ApplicationTitleText();

}  // namespace cv
