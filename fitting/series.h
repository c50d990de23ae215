// A series of fits: N and V0 against frequency (dispersion), temperature or
// file order, with their standard errors, for the plots of many curves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fitting/fit_report.h"
#include "measured/measured_data.h"

namespace cv {

enum class SeriesAxis { Frequency, Temperature, FileOrder };

struct SeriesPoint {
  double x;
  double doping, doping_stderr;      // m^-3
  double built_in, built_in_stderr;  // V
  size_t item;                       // index into the fits given
};

// The temperature a file states, else a number in its name that says K
// ("T=123_K", "sample_300K.txt", "-40C" as 233.15 K); nullopt without one.
// Safe to call concurrently.
std::optional<double> TemperatureOf(const MeasuredCurve& curve);

// A temperature in a file's base name, as TemperatureOf reads it. Safe to call concurrently.
std::optional<double> TemperatureInName(std::string_view path);

// One point per fit that has the axis's quantity, in order of x (file order:
// the position in `fits`, from 1). `curves[i]` is the curve of `fits[i]`.
// Safe to call concurrently.
std::vector<SeriesPoint> ExtractSeries(const std::vector<const MeasuredCurve*>& curves,
                                       const std::vector<FitReport>& fits, SeriesAxis axis);

}  // namespace cv
