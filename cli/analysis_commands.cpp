#include "cli/analysis_commands.h"

#include <optional>

#include "measured/column_names.h"
#include "fitting/curve_fit.h"
#include "fitting/doping_profile.h"
#include "measured/measured_data.h"
#include "report/report.h"
#include "fitting/setting_checks.h"
#include "measured/text_lines.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

namespace cv {

const char* const kFitUsage =
    "       cvsweep fit --epsr E [--area A] [--from V1] [--to V2] [--law abrupt|power]\n"
    "                   [--temperature T|file] [--codata] [READING] [--json] FILE...\n"
    "       cvsweep profile --epsr E [--area A] [--smooth K] [--codata] [READING] [--json] FILE\n"
    "       cvsweep curves [READING] [--json] FILE...\n"
    "  READING: [--columns I,J] [--c-unit U] [--v-unit U] [--model series|parallel]\n"
    "           [--rs OHMS] [--frequency F] [--direction up|down|any] [--reference REF [--ph P]]\n";

namespace {

struct Options {
  std::optional<double> from, to, epsr, area, temperature, frequency, ph;
  bool temperature_from_file = false, codata = false, json = false, power = false;
  std::optional<std::string> direction, reference;
  int smooth = 0;
  ReadOptions read;
  std::vector<std::string> files;
};

struct UsageError {
  std::string message;
};

double Number(const std::string& option, const std::string& text) {
  try {
    return TextToDouble(text, ".");
  } catch (const Exception&) {
    throw UsageError{option + " takes a number, not " + QuoteField(text)};
  }
}

// A number that the shared rule for its setting accepts.
double Checked(const std::string& option, const std::string& text, Problem (*check)(double)) {
  const double value = Number(option, text);
  if (const Problem p = check(value)) throw UsageError{option + ": " + *p};
  return value;
}

// The options every command that reads files takes.
const char* const kReading = "columns c-unit v-unit model rs frequency direction reference ph";

// Parses the options that `allowed` lists ("from to epsr …").
Options Parse(const std::vector<std::string>& args, const std::string& allowed, bool needs_epsr) {
  Options o;
  const std::string all = " " + allowed + " " + kReading + " json ";
  auto allows = [&](const std::string& name) {
    return all.find(" " + name + " ") != std::string::npos;
  };
  bool files_only = false;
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
    const std::string name = a.substr(2);
    if (!allows(name)) throw UsageError{"unknown option " + QuoteField(a)};
    if (name == "codata") {
      o.codata = true;
      continue;
    }
    if (name == "json") {
      o.json = true;
      continue;
    }
    if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
    const std::string& value = args[++i];
    if (name == "from") {
      o.from = Number(a, value);
    } else if (name == "to") {
      o.to = Number(a, value);
    } else if (name == "epsr") {
      o.epsr = Checked(a, value, PermittivityProblem);
    } else if (name == "area") {
      o.area = Checked(a, value, AreaProblem);
    } else if (name == "temperature") {
      if (value == "file")
        o.temperature_from_file = true;
      else
        o.temperature = Checked(a, value, TemperatureProblem);
    } else if (name == "frequency") {
      o.frequency = Checked(a, value, FrequencyProblem);
    } else if (name == "direction") {
      if (const Problem p = DirectionProblem(value)) throw UsageError{a + ": " + *p};
      o.direction = value;
      o.read.sorted_by_voltage = value == "any";
    } else if (name == "reference") {
      o.reference = value;
    } else if (name == "ph") {
      o.ph = Checked(a, value, PhProblem);
    } else if (name == "law") {
      if (value != "abrupt" && value != "power") throw UsageError{"--law takes abrupt or power"};
      o.power = value == "power";
    } else if (name == "model") {
      if (value != "series" && value != "parallel")
        throw UsageError{"--model takes series or parallel"};
      o.read.model = value == "series" ? CapacitanceModel::Series : CapacitanceModel::Parallel;
    } else if (name == "rs") {
      o.read.series_resistance = Checked(a, value, SeriesResistanceProblem);
    } else if (name == "c-unit" || name == "v-unit") {
      const Role role = name == "c-unit" ? Role::Capacitance : Role::Voltage;
      bool per_area = false;
      const auto scale = UnitScale(value, role, &per_area);
      if (!scale || per_area)
        throw UsageError{
            a + " takes a unit such as " +
            (role == Role::Capacitance ? std::string("pF, nF, uF or F") : std::string("mV or V")) +
            ", not " + QuoteField(value)};
      (role == Role::Capacitance ? o.read.capacitance_unit : o.read.voltage_unit) = *scale;
    } else if (name == "smooth") {
      const double k = Number(a, value);
      if (k != static_cast<int>(k) || k < 3 || static_cast<int>(k) % 2 == 0)
        throw UsageError{"--smooth takes an odd number of points, 3 or more"};
      o.smooth = static_cast<int>(k);
    } else if (name == "columns") {
      const size_t comma = value.find(',');
      const double i1 = Number(a, value.substr(0, comma));
      const double i2 = comma == std::string::npos ? 0 : Number(a, value.substr(comma + 1));
      if (i1 < 1 || i2 < 1 || i1 != static_cast<int>(i1) || i2 != static_cast<int>(i2) ||
          i1 > 1e6 || i2 > 1e6)
        throw UsageError{"--columns takes two column numbers from 1, as 1,2"};
      o.read.columns = std::pair{static_cast<int>(i1), static_cast<int>(i2)};
    }
  }
  if (needs_epsr && !o.epsr) throw UsageError{"--epsr is needed"};
  if (const Problem p = WindowProblem(o.from, o.to)) throw UsageError{"--from/--to: " + *p};
  if (o.files.empty()) throw UsageError{"no file given"};
  if (o.ph && !o.reference) throw UsageError{"--ph needs --reference"};
  return o;
}

int Usage(std::ostream& err, const std::string& message) {
  err << "cvsweep: " << ControlEscaped(message) << "\nusage:\n" << kFitUsage;
  return 2;
}

void ReportError(std::ostream& err, const std::string& file, const std::string& where,
                 const Exception& e) {
  const std::string& m = e.Message();
  err << "cvsweep: "
      << ControlEscaped((m.rfind(file, 0) == 0 ? "" : file + where + ": ") + m) << '\n';
}

Constants ConstantsOf(const Options& o) {
  return o.codata ? kCodataConstants : kModelConstants;
}

// The selected curves of a file on the asked scale. Throws Exception.
std::vector<MeasuredCurve> CurvesOf(const std::string& file, const Options& o) {
  std::vector<MeasuredCurve> curves =
      SelectCurves(ReadMeasuredFile(file, o.read), o.frequency, o.direction);
  if (curves.empty())
    throw EInOutError(file + ": no curve " + (o.direction ? "sweeps " + *o.direction : "") +
                      (o.direction && o.frequency ? " at that frequency" : "") +
                      ("; cvsweep curves " + file + " lists what it has"));
  const PotentialScale scale = MakePotentialScale(o.reference, o.ph, o.temperature, ConstantsOf(o));
  for (MeasuredCurve& c : curves) ApplyScale(c, scale);
  return curves;
}

AnalysisSettings SettingsOf(const Options& o) {
  AnalysisSettings s;
  s.relative_permittivity = o.epsr.value_or(0);
  s.area = o.area;
  s.constants = ConstantsOf(o);
  s.from = o.from;
  s.to = o.to;
  s.temperature = o.temperature;
  s.temperature_from_file = o.temperature_from_file;
  s.power_law = o.power;
  return s;
}

}  // namespace

int RunFit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = Parse(args, "from to epsr area codata temperature law", true);
  } catch (const UsageError& e) {
    return Usage(err, e.message);
  }
  const AnalysisSettings settings = SettingsOf(o);
  const bool with_t = o.temperature || o.temperature_from_file;
  if (!o.json) out << FitCsvHeader(with_t, o.power);
  out.flush();
  int status = 0;
  for (const std::string& file : o.files) {
    std::vector<MeasuredCurve> curves;
    try {
      curves = CurvesOf(file, o);
    } catch (const Exception& e) {
      ReportError(err, file, "", e);
      status = 1;
      continue;
    }
    for (const MeasuredCurve& curve : curves) {
      try {
        const FitReport report = FitCurve(curve, settings);
        out << (o.json ? FitJsonLine(report) : FitCsvRow(report, with_t, o.power));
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
  return status;
}

int RunProfile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = Parse(args, "epsr area codata smooth temperature", true);
    if (o.files.size() != 1) throw UsageError{"profile takes one file"};
  } catch (const UsageError& e) {
    return Usage(err, e.message);
  }
  const std::string& file = o.files[0];
  try {
    const std::vector<MeasuredCurve> curves = CurvesOf(file, o);
    if (curves.size() != 1) {
      err << "cvsweep: " << ControlEscaped(file) << " holds " << curves.size()
          << " curves; pick one with --frequency F and --direction up|down:\n";
      for (const MeasuredCurve& c : curves) err << CurveText(c);
      return 1;
    }
    const MeasuredCurve& curve = curves[0];
    const auto rows = DopingProfile(curve.voltage, curve.capacitance, *o.epsr,
                                    AreaFor(curve, SettingsOf(o)), ConstantsOf(o), o.smooth);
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
    o = Parse(args, "temperature", false);
  } catch (const UsageError& e) {
    return Usage(err, e.message);
  }
  int status = 0;
  for (const std::string& file : o.files) {
    try {
      const std::vector<MeasuredCurve> curves = CurvesOf(file, o);
      if (o.json) {
        for (const MeasuredCurve& c : curves) out << CurveJsonLine(c);
      } else {
        const MeasuredCurve& f = curves.front();
        out << ControlEscaped(file) << ": " << f.layout << ", " << f.encoding << ", " << curves.size()
            << (curves.size() == 1 ? " curve" : " curves");
        if (f.area) out << "; area " << ResultText(*f.area) << " m²";
        if (f.temperature) out << "; " << ResultText(*f.temperature) << " K";
        if (!f.scale.empty()) out << "; potentials vs " << f.scale;
        out << '\n';
        for (const MeasuredCurve& c : curves) out << CurveText(c);
      }
      out.flush();
    } catch (const Exception& e) {
      ReportError(err, file, "", e);
      status = 1;
    }
  }
  return status;
}

}  // namespace cv
