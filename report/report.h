// Fit results, curve listings and doping profiles as the text that cvsweep
// prints and the window saves: CSV with SI units in the header, or JSON
// lines. Results are the shortest text that reads back as the same double,
// in exponent form from 1e16 on; a value that is not a number is an empty
// CSV field and a JSON null.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fitting/doping_profile.h"
#include "fitting/fit_report.h"
#include "measured/measured_data.h"

namespace cv {

// The number as results print it: "2.2e+22", "0.61", "-0".
std::string ResultText(double x);

// A CSV field, quoted where it holds a comma, a quote or a line break.
std::string CsvField(std::string_view field);
// A number's CSV field: ResultText's text, empty where there is no finite value.
std::string CsvNumber(std::optional<double> x);

// The CSV header for fits, with the columns that `with_temperature` and
// `with_power` add.
std::string FitCsvHeader(bool with_temperature, bool with_power);
// One row for `report`, "\n"-terminated; text fields quoted as CSV needs.
std::string FitCsvRow(const FitReport& report, bool with_temperature, bool with_power);
// One JSON object on one line: file, curve, layout, frequency, direction,
// block, c_from, points_used, points_dropped, from, to, slope, N, N_stderr,
// Vbi, Vbi_stderr, r2, epsr, area, constants, scale, window ("given", "auto",
// "min"), N_window_spread and Vbi_window_spread for a chosen window,
// N_uncertainty and Vbi_uncertainty (the larger of the error and the spread);
// T and Vbi_corrected with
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
