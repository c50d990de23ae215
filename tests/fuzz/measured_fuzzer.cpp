// The measured-file reader, the fits and the profile on arbitrary bytes: each
// input ends in curves or in the program's own exception, never a crash, a
// hang or a non-finite voltage, and the bulk reader ends as the line reader
// does, to the bit. The first byte picks --columns and the model.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fitting/doping_profile.h"
#include "fitting/mott_schottky.h"
#include "fitting/power_law.h"
#include "measured/measured_data.h"
#include "runtime/exceptions.h"

namespace {

// What a read gave, as text: the curves to the bit, or the error.
std::string Outcome(const std::vector<cv::MeasuredCurve>& curves, const std::string& error) {
  if (!error.empty()) return "error: " + error;
  std::string out;
  for (const cv::MeasuredCurve& c : curves) {
    out += c.Label() + "|" + c.encoding + "|" + c.layout + "|" + c.c_from + "\n";
    out.append(reinterpret_cast<const char*>(c.voltage.data()), c.voltage.size() * 8);
    out.append(reinterpret_cast<const char*>(c.capacitance.data()), c.capacitance.size() * 8);
  }
  return out;
}

// Reads `text`, keeping the curves or the error's message.
std::vector<cv::MeasuredCurve> Read(std::string_view text, const cv::ReadOptions& options,
                                    std::string& error) {
  try {
    return cv::ParseMeasured(text, "fuzz", options);
  } catch (const cv::Exception& e) {
    error = e.Message();
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cv::ReadOptions options;
  if (size > 0 && (data[0] & 0x80))
    options.columns = std::pair{1 + (data[0] & 3), 1 + ((data[0] >> 2) & 3)};
  if (size > 0 && (data[0] & 0x40))
    options.model =
        (data[0] & 0x20) ? cv::CapacitanceModel::Parallel : cv::CapacitanceModel::Series;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error, error_by_line;
  const std::vector<cv::MeasuredCurve> curves = Read(text, options, error);
  cv::ReadOptions by_line = options;
  by_line.line_by_line = true;
  const auto reference = Read(text, by_line, error_by_line);
  if (Outcome(curves, error) != Outcome(reference, error_by_line)) std::abort();
  for (const cv::MeasuredCurve& d : curves) {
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
  return 0;
}
