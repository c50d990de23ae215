// Impedance spectra as potentiostats write them: impedance against
// frequency at one DC potential (and channel, temperature), one spectrum per
// potential, every frequency in the file's order. Free of Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measured/huge_pages.h"
#include "measured/provenance.h"

namespace cv {

// Its file, index and layout are its Provenance.
struct Spectrum : Provenance {
  std::optional<double> potential;  // V, the DC potential of the spectrum
  std::string potential_from;       // where it was found: "VDC + EOC", "Init E", "Bias column"
  std::optional<int> channel;
  std::optional<double> temperature;  // K
  std::string temperature_from;       // "header", "mean of the temperature column"
  std::optional<double> area;         // m², as the file states it
  // Z = z_real + j z_imag, Ω; a capacitive point has z_imag < 0.
  Values frequency, z_real, z_imag;
  std::vector<std::string> notes;  // what the reader passed over, in words
};

// The spectra of `bytes`, a whole file, naming `file` in errors. Throws
// EInOutError naming the file (and the line or byte offset) where it cannot
// be read or holds no spectrum. Safe to call concurrently.
std::vector<Spectrum> ParseSpectra(std::string_view bytes, const std::string& file);

// The spectra of the file at `path`, at most 256 MiB. Throws EInOutError.
// Safe to call concurrently; standard input ("-") is one stream, for one caller at a time.
std::vector<Spectrum> ReadSpectra(const std::string& path);

}  // namespace cv
