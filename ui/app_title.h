// The application's title: the caption of its message boxes and its taskbar text.
#pragma once

#include <string>
#include <string_view>

namespace cv {

// The title that the program's file `path` gives: the file name without its
// folder, cut at its first ".", every character after the first in lower case
// (ASCII letters only change). "/usr/bin/cvplot" gives "cvplot".
std::string ApplicationTitle(std::string_view path);

}  // namespace cv
