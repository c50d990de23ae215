// Numbers as the window shows them: the shortest text that reads back as the
// same double, so that what the user copies types back in exactly.
#pragma once

#include <QString>

#include "runtime/shortest_text.h"

namespace cv {

inline QString ShortestQText(double x) {
  return QString::fromStdString(ShortestText(x));
}

}  // namespace cv
