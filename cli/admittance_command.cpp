#include "cli/admittance_command.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cli/command_line.h"
#include "fitting/admittance.h"
#include "fitting/spectra_curves.h"
#include "measured/spectrum.h"
#include "measured/text_lines.h"
#include "pipeline/admittance_files.h"
#include "pipeline/analysis_request.h"
#include "report/admittance_report.h"
#include "report/report.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

namespace cv {

int RunAdmittance(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Command& command = *FindCommand("admittance");
  Arguments parsed;
  AdmittanceSettings settings;
  AdmittanceReading reading;
  try {
    parsed = ParseArguments(command, args);
    settings = AdmittanceSettingsOf(parsed.request);
    reading = AdmittanceReadingOf(parsed.request);
    CheckAdmittanceSettings(settings, reading, true);
  } catch (const UsageError& e) {
    return UsageRefusal(command, e.message, err);
  } catch (const SettingError& e) {
    return UsageRefusal(command, e.what(), err);
  }
  const std::vector<std::string>& files = parsed.files;
  const bool json = parsed.request.json;
  std::vector<AdmittanceCurve> curves;
  int status = 0;
  for (const std::string& file : files) {
    std::vector<std::string> skipped;
    try {
      for (AdmittanceCurve& c : ReadAdmittanceCurves({file}, reading, &skipped))
        curves.push_back(std::move(c));
    } catch (const Exception& e) {
      err << "cvsweep: " << EscapedLines(e.Message()) << '\n';
      status = 1;
    }
    for (const std::string& why : skipped)
      err << "cvsweep: passed over " << EscapedLines(why) << '\n';
  }
  if (curves.empty()) return 1;
  AdmittanceResult result;
  try {
    result = AnalyzeAdmittance(std::move(curves), settings);
  } catch (const SettingError& e) {
    return UsageRefusal(command, e.what(), err);
  } catch (const Exception& e) {
    err << "cvsweep: " << EscapedLines(e.Message()) << '\n';
    return 1;
  }
  if (json) {
    for (size_t i = 0; i < result.curves.size(); ++i)
      out << InflectionJsonLine(result.curves[i], result.inflections[i]);
    for (const Arrhenius& a : result.arrhenius) out << ArrheniusJsonLine(result, a);
    for (const DensityOfStates& d : result.dos) out << DosJsonLine(result, d);
  } else {
    out << InflectionCsvHeader();
    for (size_t i = 0; i < result.curves.size(); ++i)
      out << InflectionCsvRow(result.curves[i], result.inflections[i]);
    const std::string text = AdmittanceText(result);
    err << text.substr(text.find("Arrhenius"));
  }
  return status;
}

}  // namespace cv
