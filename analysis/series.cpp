#include "analysis/series.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace cv {
namespace {

// The number that stands before "K" or "C" (optionally after "T=") in a
// file's base name: "C-V_SAMPLE_f1_T=123_K.txt" gives 123 K.
std::optional<double> TemperatureInName(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (size_t i = 0; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) continue;
    if (i > 0 && (std::isdigit(static_cast<unsigned char>(name[i - 1])) || name[i - 1] == '.'))
      continue;
    size_t start = i;
    if (start > 0 && name[start - 1] == '-') --start;
    double value;
    const auto [end, ec] = std::from_chars(name.data() + start, name.data() + name.size(), value);
    if (ec != std::errc()) continue;
    size_t at = static_cast<size_t>(end - name.data());
    while (at < name.size() && (name[at] == '_' || name[at] == ' ')) ++at;
    const bool unit_end =
        at + 1 >= name.size() || !std::isalpha(static_cast<unsigned char>(name[at + 1]));
    if (at < name.size() && unit_end && (name[at] == 'K' || name[at] == 'k')) return value;
    if (at < name.size() && unit_end && name[at] == 'C') return value + 273.15;
    i = at;
  }
  return std::nullopt;
}

}  // namespace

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
