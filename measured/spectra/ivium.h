// Ivium .idf and .ids files (IviumSoft): impedance spectra.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "measured/spectrum.h"

namespace cv::spectra {

// Whether `bytes` are an Ivium data file: "Version=" after a few binary
// bytes (zeros and a length), or at the start with a "primary_data" line
// further on. Pure; safe from any thread.
bool ClaimsIvium(std::string_view bytes);
// Appends a spectrum for each data set of the file (one in .idf, each
// "Title=" in .ids). Throws EInOutError naming the file, "Ivium", and the
// line or the rule the file breaks.
void ReadIvium(std::string_view bytes, const std::string& file, std::vector<Spectrum>& out);

}  // namespace cv::spectra
