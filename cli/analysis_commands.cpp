#include "cli/analysis_commands.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cli/admittance_command.h"
#include "cli/drt_command.h"
#include "cli/spectra_command.h"
#include "fitting/curve_fit.h"
#include "fitting/doping_profile.h"
#include "fitting/setting_checks.h"
#include "fitting/spectra_curves.h"
#include "measured/measured_data.h"
#include "measured/text_lines.h"
#include "pipeline/analysis_request.h"
#include "pipeline/folders.h"
#include "pipeline/mos_curves.h"
#include "report/mos_report.h"
#include "report/report.h"
#include "report/rounded.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

// The settings each command takes beyond the reading ones, in usage order.
constexpr std::string_view kFitSettings[] = {
    "epsr", "area", "from", "to", "window", "window_bound", "window_points", "law", "constants"};
constexpr std::string_view kProfileSettings[] = {"epsr", "area", "smooth", "constants"};
// The MOS capacitor's: εs is optional there (11.7).
constexpr std::string_view kMosSettings[] = {"area",   "type", "epsr", "eps_ox",   "ni",
                                             "phi_ms", "low",  "dit",  "constants"};

// "[--area A]": a setting as usage texts write it.
std::string UsageOf(const Option& option, bool required = false) {
  const std::string text = FlagOf(option) + " " + std::string(option.value);
  return required ? text : "[" + text + "]";
}

// Words joined into lines no wider than 78 columns, each after `indent`.
std::string Wrapped(const std::vector<std::string>& words, const std::string& first,
                    const std::string& indent) {
  std::string out = first, line = first;
  for (const std::string& w : words) {
    if (line.size() + 1 + w.size() > 78 && line != first && line != indent) {
      out += "\n" + indent;
      line = indent;
    } else if (line != first || !first.empty()) {
      out += " ";
      line += " ";
    }
    out += w;
    line += w;
  }
  return out + "\n";
}

template <size_t N>
std::vector<std::string> UsageWords(const std::string_view (&names)[N], bool epsr_needed = true) {
  std::vector<std::string> words;
  for (std::string_view name : names)
    words.push_back(UsageOf(*FindOption(name), epsr_needed && name == "epsr"));
  return words;
}

}  // namespace

std::string FitUsage() {
  std::vector<std::string> fit = UsageWords(kFitSettings), profile = UsageWords(kProfileSettings),
                           mos = UsageWords(kMosSettings, false), reading;
  for (const char* w : {"[READING]", "[--json]", "FILE..."}) fit.push_back(w);
  for (const char* w : {"[READING]", "[--json]", "FILE"}) profile.push_back(w);
  for (const char* w : {"[READING]", "[--json]", "FILE..."}) mos.push_back(w);
  for (const Option& option : AnalysisOptions())
    if (option.stage == OptionStage::Read) reading.push_back(UsageOf(option));
  reading.push_back("[--combine]");
  reading.push_back("[--keep-invalid]");
  return Wrapped(fit, "       cvsweep fit", "                   ") +
         Wrapped(profile, "       cvsweep profile", "                   ") +
         Wrapped(mos, "       cvsweep mos", "                   ") +
         "       cvsweep curves [READING] [--json] FILE...\n"
         "       " +
         std::string(kSpectraUsage) + "\n" + "       " + std::string(kKkUsage) +
         "\n"
         "       " +
         std::string(kAdmittanceUsage) + "\n" + "       " + std::string(kDrtUsage) + "\n" +
         Wrapped(reading, "  READING:", "           ") +
         "  --codata stands for --constants codata.\n";
}

namespace {

struct Options {
  AnalysisRequest request;
  bool json = false;
  std::vector<std::string> files;
};

struct UsageError {
  std::string message;
};

// One data set of the command: a file, a file of a folder given, or with
// --combine all the paths as one.
struct DataSet {
  std::vector<std::string> paths;
  bool in_folder = false;  // a folder's file: passed over where it holds no data
  std::string folder;      // the folder given, for a folder's file
};

// Refuses each folder of `o` none of whose files gave a curve.
int EmptyFolders(const Options& o, const std::vector<std::string>& read, std::ostream& err) {
  int status = 0;
  for (const std::string& f : o.files)
    if (!o.request.combine && f != "-" && IsFolder(f) &&
        std::find(read.begin(), read.end(), f) == read.end()) {
      err << "cvsweep: " << ControlEscaped(f) << ": no file in the folder holds a C-V curve\n";
      status = 1;
    }
  return status;
}

// The data sets of the command: each file, each file of a folder, or with
// --combine all of them as one.
std::vector<DataSet> DataSets(const Options& o) {
  if (o.request.combine) return {{o.files, false, ""}};
  std::vector<DataSet> sets;
  for (const std::string& f : o.files) {
    if (f == "-" || !IsFolder(f)) {
      sets.push_back({{f}, false, ""});
      continue;
    }
    const std::vector<std::string> inside = ExpandFolders({f});
    // An empty folder is an error of its own, named by the reader.
    if (inside.empty()) sets.push_back({{f}, false, ""});
    for (const std::string& file : inside) sets.push_back({{file}, true, f});
  }
  return sets;
}

// A data set's name in messages: its file, or "N files combined".
std::string NameOf(const std::vector<std::string>& set, const Options& o) {
  return o.request.combine && set.size() != 1 ? std::to_string(set.size()) + " paths combined"
                                              : set.front();
}

// The curves of a data set; the files a folder's set passed over, and the
// spectra the Kramers-Kronig test failed (once for the data set), are named
// on `err`.
std::vector<MeasuredCurve> CurvesOf(const std::vector<std::string>& set, const Options& o,
                                    std::ostream& err) {
  std::vector<std::string> passed;
  std::vector<MeasuredCurve> curves = o.request.combine
                                          ? ReadCombined(set, o.request, &passed)
                                          : ReadCurves(set.front(), o.request, &passed);
  for (const std::string& why : passed)
    err << "cvsweep: passed over " << ControlEscaped(why) << '\n';
  std::vector<std::string> named;
  for (const MeasuredCurve& c : curves) {
    if (!c.kk_failed) continue;
    for (const MeasuredCurve::KkFailure& failure : *c.kk_failed) {
      if (std::find(named.begin(), named.end(), failure.why) != named.end()) continue;
      named.push_back(failure.why);
      err << "cvsweep: " << ControlEscaped(failure.why)
          << (c.kk_kept ? "; kept (--keep-invalid)" : "; left out (--keep-invalid keeps it)")
          << '\n';
    }
  }
  return curves;
}
// A folder's file without data: named on `err` as passed over, not an error.
bool PassedOver(const DataSet& set, const Exception& e, std::ostream& err) {
  if (!set.in_folder || !dynamic_cast<const EInOutError*>(&e)) return false;
  const std::string& m = e.Message();
  err << "cvsweep: passed over "
      << ControlEscaped((m.rfind(set.paths.front(), 0) == 0 ? "" : set.paths.front() + ": ") + m)
      << '\n';
  return true;
}

// Parses the reading settings and those of `more`.
template <size_t N>
Options Parse(const std::vector<std::string>& args, const std::string_view (&more)[N],
              bool epsr_needed = true) {
  Options o;
  auto allows = [&](const Option& option) {
    if (option.stage == OptionStage::Read) return true;
    for (std::string_view name : more)
      if (name == option.name) return true;
    return false;
  };
  bool files_only = false, needs_epsr = false;
  for (std::string_view name : more) needs_epsr |= epsr_needed && name == "epsr";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (files_only || a.size() < 2 || a.rfind("--", 0) != 0) {
      o.files.push_back(a);
      continue;
    }
    if (a == "--") {
      files_only = true;
      continue;
    }
    if (a == "--json") {
      o.json = true;
      continue;
    }
    if (a == "--combine") {
      o.request.combine = true;
      continue;
    }
    if (a == "--keep-invalid") {
      o.request.keep_invalid = true;
      continue;
    }
    const bool codata = a == "--codata";
    const Option* option = FindOption(codata ? "constants" : std::string_view(a).substr(2));
    // Only the dashed spelling is the flag's.
    if (!option || (!codata && a != FlagOf(*option)) || !allows(*option))
      throw UsageError{"unknown option " + QuoteField(a)};
    if (!codata && i + 1 >= args.size()) throw UsageError{a + " needs a value"};
    const std::string value = codata ? "codata" : args[++i];
    try {
      if (option->type == OptionType::Number &&
          !(option->name == "temperature" && value == "file")) {
        double number;
        try {
          number = TextToDouble(value, ".");
        } catch (const Exception&) {
          throw UsageError{a + " takes a number, not " + QuoteField(value)};
        }
        SetNumber(o.request, *option, number);
      } else {
        SetText(o.request, *option, value);
      }
    } catch (const SettingError& e) {
      throw UsageError{a + ": " + e.what()};
    }
  }
  if (needs_epsr && o.request.settings.relative_permittivity == 0)
    throw UsageError{"--epsr is needed"};
  if (o.files.empty()) throw UsageError{"no file given"};
  try {
    FinishRequest(o.request);
  } catch (const SettingError& e) {
    // "--from/--to": the flags of the settings the refusal names.
    std::string flags;
    for (size_t start = 0; start <= e.Settings().size();) {
      const size_t comma = std::min(e.Settings().find(',', start), e.Settings().size());
      if (const Option* option = FindOption(e.Settings().substr(start, comma - start)))
        flags += (flags.empty() ? "" : "/") + FlagOf(*option);
      start = comma + 1;
    }
    throw UsageError{flags + ": " + e.what()};
  }
  return o;
}

int Usage(std::ostream& err, const std::string& message) {
  err << "cvsweep: " << ControlEscaped(message) << "\nusage:\n" << FitUsage();
  return 2;
}

void ReportError(std::ostream& err, const std::string& file, const std::string& where,
                 const Exception& e) {
  const std::string& m = e.Message();
  err << "cvsweep: " << ControlEscaped((m.rfind(file, 0) == 0 ? "" : file + where + ": ") + m)
      << '\n';
}

}  // namespace

int RunFit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = Parse(args, kFitSettings);
  } catch (const UsageError& e) {
    return Usage(err, e.message);
  }
  const AnalysisSettings& settings = o.request.settings;
  const bool with_t = settings.temperature || settings.temperature_from_file;
  if (!o.json) out << FitCsvHeader(with_t, settings.power_law);
  out.flush();
  int status = 0;
  std::vector<std::string> read;  // the folders of the sets read
  for (const DataSet& data : DataSets(o)) {
    const std::vector<std::string>& set = data.paths;
    const std::string file = NameOf(set, o);
    std::vector<MeasuredCurve> curves;
    try {
      curves = CurvesOf(set, o, err);
    } catch (const Exception& e) {
      if (PassedOver(data, e, err)) continue;
      ReportError(err, file, "", e);
      status = 1;
      continue;
    }
    read.push_back(data.folder);
    for (const MeasuredCurve& curve : curves) {
      try {
        const FitReport report = FitCurve(curve, settings);
        out << (o.json ? FitJsonLine(report) : FitCsvRow(report, with_t, settings.power_law));
        out.flush();
      } catch (const Exception& e) {
        const std::string label = curve.Label();
        ReportError(err, file,
                    curves.size() > 1 ? " (curve " + std::to_string(curve.index) +
                                            (label.empty() ? "" : ": " + label) + ")"
                                      : "",
                    e);
        status = 1;
      }
    }
  }
  return std::max(status, EmptyFolders(o, read, err));
}

int RunProfile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = Parse(args, kProfileSettings);
    if (o.files.size() != 1 && !o.request.combine) throw UsageError{"profile takes one file"};
  } catch (const UsageError& e) {
    return Usage(err, e.message);
  }
  const std::string file = NameOf(o.files, o);
  try {
    const std::vector<MeasuredCurve> curves =
        CurvesOf(o.request.combine ? o.files : std::vector<std::string>{o.files[0]}, o, err);
    if (curves.size() != 1) {
      err << "cvsweep: " << ControlEscaped(file) << " holds " << curves.size()
          << " curves; pick one with --frequency F and --direction up|down:\n";
      for (const MeasuredCurve& c : curves) err << CurveText(c);
      return 1;
    }
    const MeasuredCurve& curve = curves[0];
    const AnalysisSettings& s = o.request.settings;
    const auto rows = DopingProfile(curve.voltage, curve.capacitance, s.relative_permittivity,
                                    AreaFor(curve, s), s.constants, o.request.smooth);
    out << (o.json ? ProfileJson(rows) : ProfileCsv(rows));
  } catch (const Exception& e) {
    ReportError(err, file, "", e);
    return 1;
  }
  return 0;
}

int RunCurves(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    constexpr std::string_view kNone[] = {""};
    o = Parse(args, kNone);
  } catch (const UsageError& e) {
    return Usage(err, e.message);
  }
  int status = 0;
  std::vector<std::string> read;  // the folders of the sets read
  for (const DataSet& data : DataSets(o)) {
    const std::vector<std::string>& set = data.paths;
    const std::string file = NameOf(set, o);
    try {
      const std::vector<MeasuredCurve> curves = CurvesOf(set, o, err);
      read.push_back(data.folder);
      if (o.json) {
        for (const MeasuredCurve& c : curves) out << CurveJsonLine(c);
      } else {
        const MeasuredCurve& f = curves.front();
        out << ControlEscaped(file) << ": " << f.layout << ", "
            << (f.encoding.empty() ? std::string() : f.encoding + ", ") << curves.size()
            << (curves.size() == 1 ? " curve" : " curves");
        if (f.area) out << "; area " << Rounded(*f.area) << " m²";
        if (f.temperature) out << "; " << Rounded(*f.temperature) << " K";
        if (!f.scale.empty()) out << "; potentials vs " << f.scale;
        out << '\n';
        for (const MeasuredCurve& c : curves) out << CurveText(c);
      }
      out.flush();
    } catch (const Exception& e) {
      if (PassedOver(data, e, err)) continue;
      ReportError(err, file, "", e);
      status = 1;
    }
  }
  return std::max(status, EmptyFolders(o, read, err));
}

int RunMos(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  MosOptions mos;
  try {
    o = Parse(args, kMosSettings, false);
    if (o.request.combine) throw UsageError{"mos takes no --combine"};
    mos = MosOptionsOf(o.request);
  } catch (const UsageError& e) {
    return Usage(err, e.message);
  } catch (const SettingError& e) {
    return Usage(err, (e.Settings() == "temperature" ? "--temperature: " : "--dit/--low: ") +
                          std::string(e.what()));
  }
  // C and G by the parallel model where the file holds impedance: the
  // analysers' own mode for a MOS capacitor, and what the Rs correction takes.
  AnalysisRequest all = o.request;
  if (!all.read.model) all.read.model = CapacitanceModel::Parallel;
  all.frequency.reset();
  std::optional<MeasuredCurve> low_file;
  if (o.request.mos.low) {
    try {
      std::vector<MeasuredCurve> low = ReadCurves(*o.request.mos.low, all);
      low_file = std::move(low.front());
    } catch (const Exception& e) {
      ReportError(err, *o.request.mos.low, "", e);
      return 1;
    }
  }
  int status = 0;
  for (const std::string& file : o.files) {
    std::vector<MeasuredCurve> curves;
    try {
      curves = ReadCurves(file, all);
    } catch (const Exception& e) {
      ReportError(err, file, "", e);
      status = 1;
      continue;
    }
    MosCurves picked;
    try {
      picked =
          PickMosCurves(std::move(curves), o.request.frequency, mos.dit == DitMethod::Conductance);
    } catch (const Exception& e) {
      ReportError(err, file, "", e);
      status = 1;
      continue;
    }
    const std::optional<MeasuredCurve>& low = low_file ? low_file : picked.low;
    const std::vector<MeasuredCurve>& high = picked.high;
    const std::vector<MeasuredCurve>& frequencies = picked.frequencies;
    for (const MeasuredCurve& curve : high) {
      try {
        const MosResult r = AnalyzeMosCurves(curve, low ? &*low : nullptr, mos, frequencies);
        out << (o.json ? MosJsonLine(curve, r) : MosText(curve, r));
        out.flush();
      } catch (const Exception& e) {
        const std::string label = curve.Label();
        ReportError(err, file,
                    high.size() > 1 || picked.low ? " (curve " + std::to_string(curve.index) +
                                                        (label.empty() ? "" : ": " + label) + ")"
                                                  : "",
                    e);
        status = 1;
      }
    }
  }
  return status;
}

}  // namespace cv
