// The spectra readers on arbitrary bytes: each input ends in spectra or in
// the program's own exception, never a crash or a hang, and every spectrum
// holds points with matching columns and finite, positive frequencies. Each
// spectrum is then taken as a C-f curve: its inflection is found or refused.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fitting/admittance.h"
#include "measured/spectrum.h"
#include "runtime/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const std::vector<cv::Spectrum> spectra = cv::ParseSpectra(bytes, "fuzz");
    for (const cv::Spectrum& s : spectra) {
      const size_t n = s.frequency.size();
      if (n == 0 || s.z_real.size() != n || s.z_imag.size() != n) std::abort();
      for (double f : s.frequency)
        if (!(f > 0) || !std::isfinite(f)) std::abort();
    }
    for (const cv::AdmittanceCurve& c : cv::AdmittanceCurves(spectra)) {
      for (size_t i = 1; i < c.frequency.size(); ++i)
        if (!(c.frequency[i] > c.frequency[i - 1])) std::abort();
      const cv::Inflection in = cv::FindInflection(c.frequency, c.capacitance, c.conductance);
      if (in.minus_f_dc_df.size() != c.frequency.size()) std::abort();
      if (in.in_window && !(in.f0 > 0 && std::isfinite(in.f0))) std::abort();
    }
  } catch (const cv::Exception&) {
  }
  return 0;
}
