#include "cli/analysis_commands.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cli/command_line.h"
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

using Options = Arguments;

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

// The arguments of the subcommand `name`.
Options Parse(std::string_view name, const std::vector<std::string>& args) {
  return ParseArguments(*FindCommand(name), args);
}

int Usage(std::string_view name, std::ostream& err, const std::string& message) {
  return UsageRefusal(*FindCommand(name), message, err);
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
    o = Parse("fit", args);
  } catch (const UsageError& e) {
    return Usage("fit", err, e.message);
  }
  const AnalysisSettings& settings = o.request.settings;
  const bool with_t = settings.temperature || settings.temperature_from_file;
  if (!o.request.json) out << FitCsvHeader(with_t, settings.power_law);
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
        out << (o.request.json ? FitJsonLine(report)
                               : FitCsvRow(report, with_t, settings.power_law));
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
    o = Parse("profile", args);
    if (o.files.size() != 1 && !o.request.combine) throw UsageError{"profile takes one file"};
  } catch (const UsageError& e) {
    return Usage("profile", err, e.message);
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
    out << (o.request.json ? ProfileJson(rows) : ProfileCsv(rows));
  } catch (const Exception& e) {
    ReportError(err, file, "", e);
    return 1;
  }
  return 0;
}

int RunCurves(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = Parse("curves", args);
  } catch (const UsageError& e) {
    return Usage("curves", err, e.message);
  }
  int status = 0;
  std::vector<std::string> read;  // the folders of the sets read
  for (const DataSet& data : DataSets(o)) {
    const std::vector<std::string>& set = data.paths;
    const std::string file = NameOf(set, o);
    try {
      const std::vector<MeasuredCurve> curves = CurvesOf(set, o, err);
      read.push_back(data.folder);
      if (o.request.json) {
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
    o = Parse("mos", args);
    if (o.request.combine) throw UsageError{"mos takes no --combine"};
    mos = MosOptionsOf(o.request);
  } catch (const UsageError& e) {
    return Usage("mos", err, e.message);
  } catch (const SettingError& e) {
    return Usage("mos", err,
                 (e.Settings() == "temperature" ? "--temperature: " : "--dit/--low: ") +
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
        out << (o.request.json ? MosJsonLine(curve, r) : MosText(curve, r));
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
