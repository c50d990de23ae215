// The measured-file reader, the fits and the profile on arbitrary bytes: each
// input ends in curves or in the program's own exception, never a crash, a
// hang or a non-finite voltage. The first byte picks --columns and the model.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analysis/doping_profile.h"
#include "analysis/measured_data.h"
#include "analysis/mott_schottky.h"
#include "analysis/power_law.h"
#include "runtime/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cv::ReadOptions options;
  if (size > 0 && (data[0] & 0x80))
    options.columns = std::pair{1 + (data[0] & 3), 1 + ((data[0] >> 2) & 3)};
  if (size > 0 && (data[0] & 0x40))
    options.model =
        (data[0] & 0x20) ? cv::CapacitanceModel::Parallel : cv::CapacitanceModel::Series;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const cv::MeasuredCurve& d : cv::ParseMeasured(text, "fuzz", options)) {
      if (d.voltage.size() != d.capacitance.size() || d.voltage.empty()) std::abort();
      for (double v : d.voltage)
        if (!std::isfinite(v)) std::abort();
      cv::FitOptions fit;
      fit.relative_permittivity = 11.7;
      fit.area = d.area.value_or(1e-6);
      try {
        const cv::FitResult r = cv::FitMottSchottky(d.voltage, d.capacitance, fit);
        if (r.points_used < 3 || !(r.doping >= 0)) std::abort();
      } catch (const cv::Exception&) {
      }
      try {
        cv::FitPowerLaw(d.voltage, d.capacitance);
      } catch (const cv::Exception&) {
      }
      try {
        cv::DopingProfile(d.voltage, d.capacitance, 11.7, fit.area, cv::kModelConstants, 3);
      } catch (const cv::Exception&) {
      }
    }
  } catch (const cv::Exception&) {
  }
  return 0;
}
