/*
 * Formats fit results and doping profiles as CSV or JSON and returns the text, leaving the writing
 * to the caller. Real numbers in CSV go through ShortestText and free text through CsvField, while
 * both JSON forms end in Dump.
 */
#include "analysis/report.h"

#include <nlohmann/json.hpp>

#include "runtime/shortest_text.h"

namespace cv {
namespace {

std::string CsvField(std::string_view field) {
  if (field.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(field);
  // Quotes inside are doubled: a"b,c becomes "a""b,c".
  std::string quoted = "\"";
  for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string Dump(const nlohmann::ordered_json& j) {
  // An indent of -1 keeps the output on one line. File names need not be UTF-8: the replace
  // handler turns bad bytes into U+FFFD, where the default would throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// The columns must keep the order in which FitCsvRow appends them, and with_corrected must agree
// with whether the results carry built_in_corrected, or header and rows differ in length.
std::string FitCsvHeader(bool with_corrected) {
  return std::string(
             "file,points_used,from [V],to [V],N [m^-3],N_stderr [m^-3],Vbi [V],Vbi_stderr [V],"
             "r2,epsr,area [m^2],constants") +
         (with_corrected ? ",Vbi_corrected [V]\n" : "\n");
}

std::string FitCsvRow(const FitReport& report) {
  const FitResult& r = report.result;
  std::string row = CsvField(report.file) + ',' + std::to_string(r.points_used);
  for (double x : {r.from, r.to, r.doping, r.doping_stderr, r.built_in, r.built_in_stderr, r.r2,
                   report.relative_permittivity, report.area})
    row += ',' + ShortestText(x);
  row += ',' + CsvField(report.constants);
  if (r.built_in_corrected) row += ',' + ShortestText(*r.built_in_corrected);
  return row + '\n';
}

std::string FitJsonLine(const FitReport& report) {
  const FitResult& r = report.result;
  nlohmann::ordered_json j = {{"file", report.file}, {"points_used", r.points_used},
                              {"from", r.from},      {"to", r.to},
                              {"N", r.doping},       {"N_stderr", r.doping_stderr},
                              {"Vbi", r.built_in},   {"Vbi_stderr", r.built_in_stderr},
                              {"r2", r.r2},          {"epsr", report.relative_permittivity},
                              {"area", report.area}, {"constants", report.constants}};
  // Without a corrected value the key is left out, not written as null.
  if (r.built_in_corrected) j["Vbi_corrected"] = *r.built_in_corrected;
  return Dump(j) + '\n';
}

std::string ProfileCsv(const std::vector<ProfileRow>& rows) {
  std::string text = "V [V],C [F],W [m],N [m^-3]\n";
  for (const ProfileRow& r : rows)
    text += ShortestText(r.voltage) + ',' + ShortestText(r.capacitance) + ',' +
            ShortestText(r.width) + ',' + ShortestText(r.doping) + '\n';
  return text;
}

std::string ProfileJson(const std::vector<ProfileRow>& rows) {
  // Made an array explicitly, so that an empty profile prints as [] and not as null.
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const ProfileRow& r : rows)
    j.push_back({{"V", r.voltage}, {"C", r.capacitance}, {"W", r.width}, {"N", r.doping}});
  return Dump(j) + '\n';
}

}  // namespace cv
