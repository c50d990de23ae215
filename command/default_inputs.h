// The four inputs as the window first shows them (N, εr, Vbi, A): the texts
// of Unit1.ui's boxes, which cvsweep and the Python module take when given
// none. The window test checks that the two agree.
#pragma once

#include <array>

namespace cv {

inline constexpr std::array<const char*, 4> kDefaultInputs = {"1e17", "10", "10", "1e-6"};

}  // namespace cv
