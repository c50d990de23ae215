// Zahner Thales .ism files: impedance spectra in big-endian binary.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "measured/spectrum.h"

namespace cv::spectra {

// Whether `bytes` hold an .ism's structure: a version and a point count
// (6 bytes each), arrays that fit the file, frequencies all > 0.
bool ClaimsIsm(std::string_view bytes);
// Whether `bytes` begin with the version mark of Thales' .ism files (or two
// zero bytes and a point count), though the rest may not check out: a file
// to refuse as a broken .ism rather than read as text.
bool LooksLikeIsm(std::string_view bytes);
// Appends the file's spectrum. Throws EInOutError naming the file and the
// byte where it broke.
void ReadIsm(std::string_view bytes, const std::string& file, std::vector<Spectrum>& out);

}  // namespace cv::spectra
