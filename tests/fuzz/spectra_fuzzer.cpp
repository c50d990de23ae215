// The spectra readers on arbitrary bytes: each input ends in spectra or in
// the program's own exception, never a crash or a hang, and every spectrum
// holds points with matching columns and finite, positive frequencies.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "measured/spectrum.h"
#include "runtime/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    for (const cv::Spectrum& s : cv::ParseSpectra(bytes, "fuzz")) {
      const size_t n = s.frequency.size();
      if (n == 0 || s.z_real.size() != n || s.z_imag.size() != n) std::abort();
      for (double f : s.frequency)
        if (!(f > 0) || !std::isfinite(f)) std::abort();
    }
  } catch (const cv::Exception&) {
  }
  return 0;
}
