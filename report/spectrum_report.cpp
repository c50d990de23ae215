#include "report/spectrum_report.h"

#include <algorithm>

#include "report/json_object.h"
#include "report/report.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

std::pair<double, double> FrequencyRange(const Spectrum& s) {
  if (s.frequency.empty()) return {0, 0};
  const auto [lo, hi] = std::minmax_element(s.frequency.begin(), s.frequency.end());
  return {*lo, *hi};
}

}  // namespace

std::string SpectrumText(const Spectrum& s) {
  std::string text = "  " + std::to_string(s.index) + ": ";
  text += s.potential ? "E = " + ShortestText(*s.potential) + " V (" + s.potential_from + ")"
                      : std::string("no potential stated");
  if (s.channel) text += "; channel " + std::to_string(*s.channel);
  if (s.temperature) text += "; " + ShortestText(*s.temperature) + " K";
  const auto [lo, hi] = FrequencyRange(s);
  text += "; " + std::to_string(s.frequency.size()) + " points from " + ShortestText(lo) +
          " to " + ShortestText(hi) + " Hz";
  for (const std::string& note : s.notes) text += "; " + note;
  return text + "\n";
}

std::string SpectrumJsonLine(const Spectrum& s) {
  const auto [lo, hi] = FrequencyRange(s);
  JsonObject j;
  j.Add("file", s.file)
      .Add("spectrum", s.index)
      .Add("layout", s.layout)
      .Add("E", s.potential)
      .Add("E_from", s.potential_from)
      .Add("points", s.frequency.size())
      .Add("f_min", lo)
      .Add("f_max", hi);
  if (s.channel) j.Add("channel", static_cast<size_t>(*s.channel));
  if (s.temperature) j.Add("T", s.temperature);
  if (s.area) j.Add("area", s.area);
  if (!s.notes.empty()) j.Raw("notes", nlohmann::json(s.notes).dump(-1, ' ', false,
                                                                      nlohmann::json::error_handler_t::replace));
  return j.Line();
}

}  // namespace cv
