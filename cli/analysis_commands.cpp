#include "cli/analysis_commands.h"

#include <optional>

#include "analysis/doping_profile.h"
#include "analysis/measured_data.h"
#include "analysis/mott_schottky.h"
#include "analysis/report.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

namespace cv {

const char* const kFitUsage =
    "       cvsweep fit [--from V1] [--to V2] --epsr E [--area A] [--codata]\n"
    "                   [--temperature T] [--columns I,J] [--json] FILE...\n"
    "       cvsweep profile --epsr E [--area A] [--codata] [--smooth K]\n"
    "                   [--columns I,J] [--json] FILE\n";

namespace {

struct Options {
  std::optional<double> from, to, epsr, area, temperature;
  bool codata = false, json = false;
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
    throw UsageError{option + " takes a number, not '" + text + "'"};
  }
}

// Parses the options that `allowed` lists ("from to epsr …").
Options Parse(const std::vector<std::string>& args, const std::string& allowed) {
  Options o;
  auto allows = [&](const std::string& name) {
    return (" " + allowed + " ").find(" " + name + " ") != std::string::npos;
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
    if (!allows(name)) throw UsageError{"unknown option '" + a + "'"};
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
    if (name == "from")
      o.from = Number(a, value);
    else if (name == "to")
      o.to = Number(a, value);
    else if (name == "epsr")
      o.epsr = Number(a, value);
    else if (name == "area")
      o.area = Number(a, value);
    else if (name == "temperature")
      o.temperature = Number(a, value);
    else if (name == "smooth") {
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
  if (!o.epsr) throw UsageError{"--epsr is needed"};
  if (o.files.empty()) throw UsageError{"no file given"};
  return o;
}

int Usage(std::ostream& err, const std::string& message) {
  err << "cvsweep: " << message << "\nusage:\n" << kFitUsage;
  return 2;
}

// The area to use: the option's, else the file's own.
double AreaFor(const Options& o, const MeasuredData& data) {
  if (o.area) return *o.area;
  if (data.area) return *data.area;
  throw EFitError(
      "no junction area: give --area (m²) or a metadata line such as 'Area (cm²): 0.01'");
}

}  // namespace

int RunFit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = Parse(args, "from to epsr area codata temperature columns json");
  } catch (const UsageError& e) {
    return Usage(err, e.message);
  }
  const Constants constants = o.codata ? kCodataConstants : kModelConstants;
  if (!o.json) out << FitCsvHeader(o.temperature.has_value());
  int status = 0;
  for (const std::string& file : o.files) {
    try {
      const MeasuredData data = ReadMeasuredFile(file, o.read);
      FitOptions fit;
      fit.relative_permittivity = *o.epsr;
      fit.area = AreaFor(o, data);
      fit.constants = constants;
      fit.from = o.from;
      fit.to = o.to;
      fit.temperature = o.temperature;
      FitReport report{file, FitMottSchottky(data.voltage, data.capacitance, fit),
                       fit.relative_permittivity, fit.area, constants.name};
      out << (o.json ? FitJsonLine(report) : FitCsvRow(report));
    } catch (const Exception& e) {
      out.flush();
      const std::string& m = e.Message();
      err << "cvsweep: " << (m.rfind(file, 0) == 0 ? "" : file + ": ") << m << '\n';
      status = 1;
    }
  }
  return status;
}

int RunProfile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = Parse(args, "epsr area codata smooth columns json");
    if (o.files.size() != 1) throw UsageError{"profile takes one file"};
  } catch (const UsageError& e) {
    return Usage(err, e.message);
  }
  const std::string& file = o.files[0];
  try {
    const MeasuredData data = ReadMeasuredFile(file, o.read);
    const auto rows = DopingProfile(data.voltage, data.capacitance, *o.epsr, AreaFor(o, data),
                                    o.codata ? kCodataConstants : kModelConstants, o.smooth);
    out << (o.json ? ProfileJson(rows) : ProfileCsv(rows));
  } catch (const Exception& e) {
    const std::string& m = e.Message();
    err << "cvsweep: " << (m.rfind(file, 0) == 0 ? "" : file + ": ") << m << '\n';
    return 1;
  }
  return 0;
}

}  // namespace cv
