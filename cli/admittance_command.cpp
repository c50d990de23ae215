#include "cli/admittance_command.h"

#include <algorithm>
#include <cmath>
#include <optional>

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
namespace {

// A message of several lines (the curves left out, one a line) with its line
// breaks kept and every other control character escaped.
std::string EscapedLines(const std::string& text) {
  std::string out;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (start) out += '\n';
    out += ControlEscaped(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

const char* const kAdmittanceUsage =
    "cvsweep admittance [--no-t2] [--mstar M] [--dos --vbi V --epsr E [--area A]]\n"
    "                          [--model parallel|series] [--rs OHMS] [--json] FILE...";

int RunAdmittance(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false, files_only = false;
  AdmittanceSettings settings;
  AdmittanceReading reading;
  std::vector<std::string> files;
  const auto usage = [&](const std::string& why) {
    err << "cvsweep: " << EscapedLines(why) << "\nusage: " << kAdmittanceUsage << '\n';
    return 2;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (files_only || a.size() < 2 || a.rfind("--", 0) != 0) {
      files.push_back(a);
    } else if (a == "--") {
      files_only = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--no-t2") {
      settings.t2 = false;
    } else if (a == "--dos") {
      settings.dos = true;
    } else if (a == "--model") {
      if (i + 1 >= args.size()) return usage(a + " needs a value");
      const std::string& v = args[++i];
      if (v != "parallel" && v != "series")
        return usage("--model is parallel or series, not " + QuoteField(v));
      reading.model = v == "series" ? CapacitanceModel::Series : CapacitanceModel::Parallel;
    } else if (a == "--mstar" || a == "--vbi" || a == "--epsr" || a == "--area" || a == "--rs") {
      if (i + 1 >= args.size()) return usage(a + " needs a value");
      double value;
      try {
        value = TextToDouble(args[++i], ".");
      } catch (const Exception&) {
        return usage(a + ": " + QuoteField(args[i]) + " is not a number");
      }
      if (!std::isfinite(value) || (a == "--rs" ? value < 0 : !(value > 0)))
        return usage(a + " must be a number " + (a == "--rs" ? ">= 0" : "> 0") + ", not " +
                     QuoteField(args[i]));
      if (a == "--mstar") settings.mstar = value;
      if (a == "--vbi") settings.vbi = value;
      if (a == "--epsr") settings.epsr = value;
      if (a == "--area") settings.area = value;
      if (a == "--rs") reading.series_resistance = value;
    } else {
      return usage("unknown option " + QuoteField(a));
    }
  }
  if (files.empty()) return usage("no file given");
  try {
    CheckAdmittanceSettings(settings, reading, true);
  } catch (const SettingError& e) {
    return usage(e.what());
  }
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
    return usage(e.what());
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
