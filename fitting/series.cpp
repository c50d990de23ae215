#include "fitting/series.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace cv {

// The temperature in a file's base name: a number right before "K" (or
// "_K", or after "T="), or before "C" for degrees Celsius, that no letter or
// digit follows: "CV-77K.txt", "sample1_77K", "T=123_K", "diode_25C". Kelvins
// have no sign, so a dash before them separates; degrees Celsius take the
// dash right before their digits as their sign ("-40C", "cf-123C" are
// below zero). A lower-case "k" is kilo ("CV_1k", "CV_100k" carry a
// frequency), never kelvins. Where the name holds two different
// temperatures of the same kind, it tells none.
std::optional<double> TemperatureInName(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Candidates by preference: 0 "K", 1 "C".
  std::optional<double> found[2];
  bool clash[2] = {false, false};
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (size_t i = 0; i < name.size(); ++i) {
    if (!digit(name[i]) || (i > 0 && (digit(name[i - 1]) || name[i - 1] == '.'))) continue;
    double value;
    const auto [end, ec] = std::from_chars(name.data() + i, name.data() + name.size(), value);
    if (ec != std::errc()) continue;
    size_t at = static_cast<size_t>(end - name.data());
    const size_t number_end = at;
    while (at < name.size() && (name[at] == '_' || name[at] == ' ')) ++at;
    const bool unit_end = at + 1 >= name.size() || !alnum(name[at + 1]);
    int kind = -1;
    if (at < name.size() && unit_end) {
      if (name[at] == 'K') kind = 0;
      if (name[at] == 'C') kind = 1;
    }
    if (kind >= 0) {
      const bool minus = kind == 1 && i >= 1 && name[i - 1] == '-';
      const double kelvin = kind == 1 ? (minus ? -value : value) + 273.15 : value;
      if (kelvin > 0) {
        if (found[kind] && *found[kind] != kelvin) clash[kind] = true;
        found[kind] = kelvin;
      }
    }
    i = number_end - 1;  // go on after the number
  }
  for (int kind = 0; kind < 2; ++kind)
    if (found[kind]) return clash[kind] ? std::nullopt : found[kind];
  return std::nullopt;
}

std::optional<double> TemperatureOf(const MeasuredCurve& curve) {
  if (curve.temperature) return curve.temperature;
  return TemperatureInName(curve.file);
}

std::vector<SeriesPoint> ExtractSeries(const std::vector<const MeasuredCurve*>& curves,
                                       const std::vector<FitReport>& fits, SeriesAxis axis) {
  std::vector<SeriesPoint> points;
  for (size_t i = 0; i < fits.size() && i < curves.size(); ++i) {
    std::optional<double> x;
    switch (axis) {
      case SeriesAxis::Frequency:
        x = curves[i]->frequency;
        break;
      case SeriesAxis::Temperature:
        x = TemperatureOf(*curves[i]);
        break;
      case SeriesAxis::FileOrder:
        x = static_cast<double>(i + 1);
        break;
    }
    if (!x) continue;
    const FitResult& r = fits[i].result;
    points.push_back({*x, r.doping, r.doping_stderr, r.built_in, r.built_in_stderr, i});
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const SeriesPoint& a, const SeriesPoint& b) { return a.x < b.x; });
  return points;
}

}  // namespace cv
