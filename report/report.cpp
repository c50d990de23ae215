#include "report/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "measured/text_lines.h"
#include "report/json_object.h"
#include "report/provenance_report.h"
#include "runtime/shortest_text.h"

namespace cv {

std::string CsvField(std::string_view field) {
  if (field.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(field);
  std::string quoted = "\"";
  for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string CsvNumber(std::optional<double> x) {
  return x && std::isfinite(*x) ? ResultText(*x) : "";
}

namespace {

// The lowest and highest voltage of a curve with points.
std::pair<double, double> VoltageRange(const MeasuredCurve& c) {
  const auto [lo, hi] = std::minmax_element(c.voltage.begin(), c.voltage.end());
  return {*lo, *hi};
}

}  // namespace

std::string ResultText(double x) {
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  std::string text(buffer, result.ptr);
  if (std::isfinite(x) && std::fabs(x) >= 1e16 && text.find('e') == std::string::npos) {
    result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    text.assign(buffer, result.ptr);
  }
  return text;
}

std::string FitCsvHeader(bool with_temperature, bool with_power) {
  std::string h =
      CurveProvenanceCsvHeader() +
      ",points_used,points_dropped,"
      "from [V],to [V],slope [F^-2 V^-1],N [m^-3],N_stderr [m^-3],Vbi [V],Vbi_stderr [V],r2,"
      "epsr,area [m^2],constants,window,N_window_spread [m^-3],Vbi_window_spread [V],"
      "N_uncertainty [m^-3],Vbi_uncertainty [V]";
  if (with_temperature) h += ",T [K],Vbi_corrected [V]";
  if (with_power)
    h += ",C0 [F],C0_stderr [F],Vj [V],Vj_stderr [V],m,m_stderr,rms_power,rms_abrupt,grading";
  return h + "\n";
}

std::string FitCsvRow(const FitReport& report, bool with_temperature, bool with_power) {
  const FitResult& r = report.result;
  std::string row = CurveProvenanceCsvFields(report) + ',' + std::to_string(r.points_used) + ',' +
                    std::to_string(r.points_dropped);
  for (double x : {r.from, r.to, r.slope, r.doping, r.doping_stderr, r.built_in, r.built_in_stderr,
                   r.r2, report.relative_permittivity, report.area})
    row += ',' + CsvNumber(x);
  row += ',' + CsvField(report.constants) + ',' + r.window;
  for (const std::optional<double>& x : {r.doping_window_spread, r.built_in_window_spread,
                                         std::optional<double>(r.DopingUncertainty()),
                                         std::optional<double>(r.BuiltInUncertainty())})
    row += ',' + CsvNumber(x);
  if (with_temperature)
    row += ',' + CsvNumber(report.temperature) + ',' + CsvNumber(r.built_in_corrected);
  if (with_power) {
    if (report.power) {
      const PowerLawResult& p = *report.power;
      for (double x : {p.c0, p.c0_stderr, p.vj, p.vj_stderr, p.m, p.m_stderr, p.rms, p.rms_abrupt})
        row += ',' + CsvNumber(x);
      row += std::string(",") + p.grading;
    } else {
      row += ",,,,,,,,,";
    }
  }
  return row + '\n';
}

std::string FitJsonLine(const FitReport& report) {
  const FitResult& r = report.result;
  JsonObject j;
  AddProvenance(j, report);
  if (report.kk_left_out) {
    std::string list;
    for (double e : *report.kk_left_out) list += (list.empty() ? "" : ",") + ResultText(e);
    j.Raw("kk_left_out", "[" + list + "]");
  }
  j.Add("points_used", r.points_used)
      .Add("points_dropped", r.points_dropped)
      .Add("from", r.from)
      .Add("to", r.to)
      .Add("slope", r.slope)
      .Add("N", r.doping)
      .Add("N_stderr", r.doping_stderr)
      .Add("Vbi", r.built_in)
      .Add("Vbi_stderr", r.built_in_stderr)
      .Add("r2", r.r2)
      .Add("epsr", report.relative_permittivity)
      .Add("area", report.area)
      .Add("constants", report.constants)
      .Add("window", r.window);
  if (r.doping_window_spread)
    j.Add("N_window_spread", r.doping_window_spread)
        .Add("Vbi_window_spread", r.built_in_window_spread);
  j.Add("N_uncertainty", r.DopingUncertainty()).Add("Vbi_uncertainty", r.BuiltInUncertainty());
  if (report.temperature) j.Add("T", report.temperature).Add("Vbi_corrected", r.built_in_corrected);
  if (report.power) {
    const PowerLawResult& p = *report.power;
    j.Add("C0", p.c0)
        .Add("C0_stderr", p.c0_stderr)
        .Add("Vj", p.vj)
        .Add("Vj_stderr", p.vj_stderr)
        .Add("m", p.m)
        .Add("m_stderr", p.m_stderr)
        .Add("rms_power", p.rms)
        .Add("rms_abrupt", p.rms_abrupt)
        .Add("grading", p.grading);
  }
  return j.Line();
}

std::string CurveText(const MeasuredCurve& c) {
  std::string text = "  " + std::to_string(c.index) + ": ";
  const std::string label = c.Label();
  text += label.empty() ? "the whole file" : label;
  text += "; " + std::to_string(c.voltage.size()) + " points";
  if (!c.voltage.empty()) {
    const auto [lo, hi] = VoltageRange(c);
    text += " from " + ShortestText(lo) + " to " + ShortestText(hi) + " V";
  }
  text += "; C ";
  if (c.c_from == "series" || c.c_from == "parallel")
    text += "by the " + c.c_from + " model";
  else if (c.c_from == "circuit")
    text += "as the effective capacitance (" + c.ceff + ") of an " + c.circuit +
            " circuit fitted to each spectrum";
  else
    text += "as " + c.c_from;
  if (c.per_area) text += " per area (F/m²)";
  if (c.c_from != "circuit") {
    text += " from ";
    for (size_t i = 0; i < c.columns.size(); ++i) text += (i ? ", " : "") + c.columns[i];
  }
  if (c.rows_dropped)
    text += "; " + std::to_string(c.rows_dropped) +
            " impedance rows without a capacitance (frequency 0 or Z'' = 0) left out";
  for (const std::string& note : c.notes) text += "; " + note;
  return text + "\n";
}

std::string CurveJsonLine(const MeasuredCurve& c) {
  nlohmann::json columns = c.columns;
  JsonObject j;
  AddProvenance(j, c);
  j.Add("encoding", c.encoding)
      .Add("points", c.voltage.size())
      .Raw("columns", columns.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
      .Add("per_area", c.per_area)
      .Add("area", c.area)
      .Add("temperature", c.temperature)
      .Add("rows_dropped", c.rows_dropped)
      .Raw("notes",
           nlohmann::json(c.notes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!c.voltage.empty()) {
    const auto [lo, hi] = VoltageRange(c);
    j.Add("from", lo).Add("to", hi);
  }
  return j.Line();
}

std::string ProfileCsv(const std::vector<ProfileRow>& rows) {
  std::string text = "V [V],C [F],W [m],N [m^-3]\n";
  for (const ProfileRow& r : rows)
    text += ShortestText(r.voltage) + ',' + ShortestText(r.capacitance) + ',' +
            ShortestText(r.width) + ',' + ResultText(r.doping) + '\n';
  return text;
}

std::string ProfileJson(const std::vector<ProfileRow>& rows) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const ProfileRow& r : rows)
    j.push_back({{"V", r.voltage}, {"C", r.capacitance}, {"W", r.width}, {"N", r.doping}});
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

}  // namespace cv
