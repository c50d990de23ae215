// Fit results, curve listings and doping profiles as the text that cvsweep
// prints and the window saves: CSV with SI units in the header, or JSON
// lines. Results are the shortest text that reads back as the same double,
// in exponent form from 1e16 on; a value that is not a number is an empty
// CSV field and a JSON null.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/constants.h"
#include "analysis/doping_profile.h"
#include "analysis/measured_data.h"
#include "analysis/mott_schottky.h"
#include "analysis/power_law.h"

namespace cv {

// The number as results print it: "2.2e+22", "0.61", "-0".
std::string ResultText(double x);

// One curve's fit with what went into it.
struct FitReport {
  std::string file;
  size_t curve = 1;
  std::string layout, block, direction, c_from, scale;
  std::optional<double> frequency;
  FitResult result;
  std::optional<PowerLawResult> power;
  std::optional<double> temperature;
  double relative_permittivity = 0;
  double area = 0;
  const char* constants = kModelConstants.name;
};

// The CSV header for fits, with the columns that `with_temperature` and
// `with_power` add.
std::string FitCsvHeader(bool with_temperature, bool with_power);
// One row for `report`, "\n"-terminated; text fields quoted as CSV needs.
std::string FitCsvRow(const FitReport& report, bool with_temperature, bool with_power);
// One JSON object on one line: file, curve, layout, frequency, direction,
// block, c_from, points_used, points_dropped, from, to, slope, N, N_stderr,
// Vbi, Vbi_stderr, r2, epsr, area, constants, scale; T and Vbi_corrected with
// a temperature; C0, C0_stderr, Vj, Vj_stderr, m, m_stderr, rms_power,
// rms_abrupt, grading with the power law.
std::string FitJsonLine(const FitReport& report);

// What was read of one curve, as a readable line and as a JSON object.
std::string CurveText(const MeasuredCurve& curve);
std::string CurveJsonLine(const MeasuredCurve& curve);

// "V [V],C [F],W [m],N [m^-3]" and one row per point.
std::string ProfileCsv(const std::vector<ProfileRow>& rows);
// A JSON array of {"V", "C", "W", "N"} objects on one line.
std::string ProfileJson(const std::vector<ProfileRow>& rows);

}  // namespace cv
