// Real exports from public repositories, read where they lie (never copied):
// each reads into the right curves and fits sensibly.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fitting/curve_fit.h"
#include "measured/measured_data.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

const std::string kData = CVPLOT_PUBLIC_DATA;

// The public files lie beside the project (CI has them); a clone without
// them skips these tests and says why.
#define NEED_PUBLIC_DATA()                                     \
  do {                                                         \
    if (DIR* probe = ::opendir(kData.c_str())) {               \
      ::closedir(probe);                                       \
    } else {                                                   \
      GTEST_SKIP() << "no " << kData << " beside the project"; \
    }                                                          \
  } while (false)

std::vector<std::string> Files(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> files;
  if (DIR* dir = ::opendir((kData + "/" + folder).c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        files.push_back(kData + "/" + folder + "/" + name);
    }
    ::closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

FitReport Fit(const MeasuredCurve& c, double epsr, bool power = false) {
  AnalysisSettings s;
  s.relative_permittivity = epsr;
  s.power_law = power;
  return FitCurve(c, s);
}

TEST(PublicFiles, TemperatureSeriesOfASolarCell) {
  NEED_PUBLIC_DATA();
  const auto files = Files("grapa-temperature", ".txt");
  ASSERT_EQ(files.size(), 19u) << kData;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const auto curves = ReadMeasuredFile(file);
    ASSERT_EQ(curves.size(), 1u);
    const MeasuredCurve& c = curves[0];
    EXPECT_EQ(c.layout, "delimited");
    EXPECT_EQ(c.area, 5.7e-05);  // "0.57" cm², the decimal itself
    EXPECT_EQ(c.frequency, 1e5);
    EXPECT_EQ(c.direction, "up");
    const size_t at = file.find("T=");
    EXPECT_EQ(c.temperature, std::stod(file.substr(at + 2)));
    const FitReport r = Fit(c, 11.7);
    EXPECT_GT(r.result.doping, 5e21);
    EXPECT_LT(r.result.doping, 5e22);
    EXPECT_GT(r.result.built_in, 0.3);
    EXPECT_LT(r.result.built_in, 1.5);
    EXPECT_GE(r.result.points_used, 6u);
    // These curves are S-shaped: N_CV varies 1.4-2.6× inside any wide
    // window. The stated uncertainty covers the move to the peer's fixed
    // window [0, 0.4] V, which the standard error alone understates tenfold.
    AnalysisSettings fixed;
    fixed.relative_permittivity = 11.7;
    fixed.from = 0;
    fixed.to = 0.4;
    const FitResult f = FitCurve(c, fixed).result;
    EXPECT_LE(std::fabs(f.doping - r.result.doping), r.result.DopingUncertainty());
    EXPECT_LE(std::fabs(f.built_in - r.result.built_in), r.result.BuiltInUncertainty());
    EXPECT_GT(r.result.DopingUncertainty(), 3 * r.result.doping_stderr);
  }
}

TEST(PublicFiles, FoundryDiodesAreGradedJunctions) {
  NEED_PUBLIC_DATA();
  const auto files = Files("ihp-sg13g2", ".mdm");
  ASSERT_EQ(files.size(), 14u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const auto curves = ReadMeasuredFile(file);
    ASSERT_EQ(curves.size(), 1u);
    const MeasuredCurve& c = curves[0];
    EXPECT_EQ(c.layout, "IC-CAP .mdm");
    EXPECT_TRUE(c.temperature.has_value());
    if (file.find("c_oxide") != std::string::npos) {
      EXPECT_FALSE(c.area.has_value());  // MAIN.AD "0.000": no junction
      continue;
    }
    EXPECT_EQ(c.voltage.size(), 27u);
    // p+/n-well diodes sweep reverse bias positive, +5 V down to -0.2 V.
    const bool pmos = file.find("pmos") != std::string::npos;
    EXPECT_EQ(c.direction, pmos ? "down" : "up");
    // A graded junction's 1/C² bends everywhere (1/C³ is its straight line):
    // the law is fitted over the whole sweep, given.
    AnalysisSettings whole;
    whole.relative_permittivity = 11.7;
    whole.power_law = true;
    whole.from = -1;
    whole.to = 5;
    const FitReport r = FitCurve(c, whole);
    EXPECT_EQ(r.result.slope > 0, pmos);
    EXPECT_GT(r.result.doping, 0);
    ASSERT_TRUE(r.power);
    EXPECT_STREQ(r.power->grading, "graded") << r.power->m;
    EXPECT_GT(r.power->m, 0.2);
    EXPECT_LT(r.power->m, 0.45);
    EXPECT_LT(r.power->rms, r.power->rms_abrupt);
  }
}

TEST(PublicFiles, ElectrochemicalMottSchottkyRun) {
  NEED_PUBLIC_DATA();
  const auto curves = ReadMeasuredFile(kData + "/biologic-hematite/Hem1_EIS_dark.mpt");
  ASSERT_EQ(curves.size(), 41u);
  for (const MeasuredCurve& c : curves) {
    EXPECT_EQ(c.layout, "EC-Lab .mpt");
    EXPECT_EQ(c.encoding, "ISO-8859-1");
    EXPECT_EQ(c.c_from, "series");
    EXPECT_EQ(c.voltage.size(), 41u);
    EXPECT_EQ(c.direction, "up");
    EXPECT_GT(c.rows_dropped, 0u);
    EXPECT_EQ(c.area, 1e-7);  // 0.001 cm², the software's default
  }
  EXPECT_EQ(curves.front().frequency, 1.0000186e6);
  EXPECT_EQ(curves.back().frequency, 0.20004362);
  // The series model agrees with the instrument's own Cs column (8 digits).
  EXPECT_LT(std::fabs(curves.front().capacitance.front() / 2.0194766e-7 - 1), 1e-7);
  // An n-type electrode: 1/C² rises with the potential at every frequency
  // that the space charge dominates.
  for (size_t i = 5; i < 25; ++i) {
    SCOPED_TRACE(i);
    const FitReport r = Fit(curves[i], 80);
    EXPECT_GT(r.result.slope, 0);
    EXPECT_GE(r.result.points_used, 12u);
  }
}

TEST(PublicFiles, B1500ScriptExportWithMetadataOnTheFirstRow) {
  NEED_PUBLIC_DATA();
  const auto curves = ReadMeasuredFile(kData + "/b1500-heterojunction/CV sweep data.csv");
  ASSERT_EQ(curves.size(), 1u);
  const MeasuredCurve& c = curves[0];
  EXPECT_EQ(c.voltage.size(), 51u);
  EXPECT_EQ(c.frequency, 1e6);
  EXPECT_EQ(c.c_from, "C");
  AnalysisSettings s;
  s.relative_permittivity = 11.7;
  s.area = 1e-6;
  const FitReport r = FitCurve(c, s);
  // Quantised to 3 digits and saturating in forward bias: the window lies in
  // the reverse-bias part, never on the plateau (whose line meets the axis at
  // 29 V).
  EXPECT_GE(r.result.points_used, 10u);
  EXPECT_LE(r.result.to, 0);
  EXPECT_GT(r.result.built_in, 0);
  EXPECT_LT(r.result.built_in, 10);
}

}  // namespace
}  // namespace cv
