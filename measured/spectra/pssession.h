// PalmSens .pssession files: impedance measurements into spectra.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "measured/spectrum.h"

namespace cv::spectra {

// Whether `bytes` begin as a session file does (UTF-16LE JSON).
bool ClaimsPsSession(std::string_view bytes);
// Appends the session's spectra. Throws EInOutError naming the file.
void ReadPsSession(std::string_view bytes, const std::string& file, std::vector<Spectrum>& out);

}  // namespace cv::spectra
