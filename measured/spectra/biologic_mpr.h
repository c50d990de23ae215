// BioLogic EC-Lab binary .mpr files: impedance spectra (PEIS, GEIS).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "measured/spectrum.h"

namespace cv::spectra {

// Whether `bytes` begin as a BioLogic modular file does.
bool ClaimsMpr(std::string_view bytes);
// Appends the file's spectra, one per sweep of the frequencies. Throws
// EInOutError naming the file and the byte where it broke.
void ReadMpr(std::string_view bytes, const std::string& file, std::vector<Spectrum>& out);

// A change of the DC potential between two rows larger than this, V, starts
// another spectrum: steps of a potential scan are 10 mV or more, the noise of
// a measured potential a fraction of a millivolt.
inline constexpr double kPotentialStep = 5e-3;

// Appends each sweep of `f` (one direction of frequency, at one potential of
// `e` within kPotentialStep from row to row) as a spectrum, at the mean of
// `e` over it where `e` is given, and at the mean temperature of `t` where
// that is. Shared by the readers of tables that hold several sweeps.
void SplitSweeps(const Values& f, const Values& re, const Values& im, const Values* e,
                 const Spectrum& like, std::vector<Spectrum>& out, const Values* t = nullptr);

}  // namespace cv::spectra
