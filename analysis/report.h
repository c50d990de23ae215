// Fit results and doping profiles as the text that cvsweep prints and the
// window saves: CSV with SI units in the header, or JSON. Numbers are the
// shortest text that reads back as the same double.
#pragma once

#include <string>
#include <vector>

#include "analysis/constants.h"
#include "analysis/doping_profile.h"
#include "analysis/mott_schottky.h"

namespace cv {

// One file's fit with what went into it.
struct FitReport {
  std::string file;
  FitResult result;
  double relative_permittivity = 0;
  double area = 0;
  const char* constants = kModelConstants.name;
};

// "file,points_used,from [V],…,constants" and ",Vbi_corrected [V]" when asked.
std::string FitCsvHeader(bool with_corrected);
// One row for `report`, "\n"-terminated; the file name quoted as CSV needs.
std::string FitCsvRow(const FitReport& report);
// One JSON object on one line with the keys file, points_used, from, to, N,
// N_stderr, Vbi, Vbi_stderr, r2, epsr, area, constants (and Vbi_corrected).
std::string FitJsonLine(const FitReport& report);

// "V [V],C [F],W [m],N [m^-3]" and one row per point.
std::string ProfileCsv(const std::vector<ProfileRow>& rows);
// A JSON array of {"V", "C", "W", "N"} objects on one line.
std::string ProfileJson(const std::vector<ProfileRow>& rows);

}  // namespace cv
