// C-V tables written as impedance by programs nobody here wrote: a phase
// without a unit, impedance per area, binary files, and rows with more
// fields than the names row. Each fixture is the model's abrupt junction
// (N = 1e24 m⁻³, Vbi = 0.7 V at εr 11.7, A = 1e-6 m²) seen at 1 MHz through a
// 30 Ω series resistance, and must give N and V0 back or a refusal that
// names the cause.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

#include "fitting/curve_fit.h"
#include "measured/measured_data.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr double kN = 1e24, kVbi = 0.7, kEpsr = 11.7, kArea = 1e-6;
constexpr double kF = 1e6, kRs = 30;
// The constants the fit uses by default (its "model" set).
constexpr double kQ = 1.6e-19, kEps0 = 8.8454e-12;

double ModelC(double v) {
  return kArea * std::sqrt(kQ * kEps0 * kEpsr * kN / (2 * (kVbi - v)));
}

std::string Num(double x) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", x);
  return b;
}

// Z' and Z'' (Ω) of the junction in series with kRs, from -2 V to 0.3 V.
std::string Sweep(const std::function<std::string(double v, double re, double im)>& row) {
  std::string out;
  for (int i = 0; i <= 23; ++i) {
    const double v = -2 + 0.1 * i;
    out += row(v, kRs, -1 / (2 * std::numbers::pi * kF * ModelC(v)));
  }
  return out;
}

std::vector<MeasuredCurve> Read(const std::string& text, const ReadOptions& options = {}) {
  return ParseMeasured(text, "f.txt", options);
}

std::string ErrorOf(const std::string& text, const ReadOptions& options = {}) {
  try {
    Read(text, options);
  } catch (const EInOutError& e) {
    return e.Message();
  }
  return "no error";
}

bool HasNote(const MeasuredCurve& c, const std::string& part) {
  for (const std::string& n : c.notes)
    if (n.find(part) != std::string::npos) return true;
  return false;
}

// N and V0 from the curve, with the junction's area unless C is per area.
void ExpectTruth(const MeasuredCurve& curve) {
  AnalysisSettings s;
  s.relative_permittivity = kEpsr;
  if (!curve.per_area) s.area = kArea;
  const FitReport r = FitCurve(curve, s);
  EXPECT_NEAR(r.result.doping / kN, 1, 1e-6);
  EXPECT_NEAR(r.result.built_in, kVbi, 1e-6);
}

TEST(ImpedanceCv, UnitlessPhaseInDegreesOrRadiansByItsValues) {
  const auto polar = [](double scale) {
    return "f (Hz)\tV\t|Z| (Ohm)\tPhase\n" + Sweep([&](double v, double re, double im) {
             return Num(kF) + "\t" + Num(v) + "\t" + Num(std::hypot(re, im)) + "\t" +
                    Num(std::atan2(im, re) * scale) + "\n";
           });
  };
  const struct {
    const char* name;
    double scale;
    const char* note;
  } cases[] = {
      {"degrees (-72..-50)", 180 / std::numbers::pi, "read in degrees"},
      {"radians", 1, "read in radians"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto curves = Read(polar(c.scale));
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_TRUE(HasNote(curves[0], c.note));
    EXPECT_FALSE(curves[0].per_area);
    ExpectTruth(curves[0]);
  }
}

TEST(ImpedanceCv, PerAreaImpedanceGivesCPerArea) {
  // Z·A in Ω·cm² (A = 0.01 cm²), with or without a stated area: C per area
  // in F/m², as a "C (F/cm²)" column gives it.
  const auto table = [](const std::string& header, const std::string& names) {
    return header + names + Sweep([](double v, double re, double im) {
             return Num(v) + "\t" + Num(kF) + "\t" + Num(re * 0.01) + "\t" + Num(im * 0.01) + "\n";
           });
  };
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"Ohm cm2", table("", "V\tFreq (Hz)\tZ' (Ohm cm2)\tZ'' (Ohm cm2)\n")},
      {"Ω·cm², area stated", table("Area (cm2): 0.01\n",
                                   "V\tFreq (Hz)\tZ' (\xCE\xA9\xC2\xB7"
                                   "cm\xC2\xB2)\tZ'' (\xCE\xA9\xC2\xB7"
                                   "cm\xC2\xB2)\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto curves = Read(c.text);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_TRUE(curves[0].per_area);
    EXPECT_TRUE(HasNote(curves[0], "impedance per area"));
    EXPECT_NEAR(curves[0].capacitance.front() / (ModelC(-2) / kArea), 1, 1e-12);
    ExpectTruth(curves[0]);
  }
  // A series resistance in ohms cannot be taken off impedance per area.
  ReadOptions rs;
  rs.series_resistance = 5;
  EXPECT_NE(ErrorOf(cases[0].text, rs)
                .find("the series resistance is in ohms and the impedance per area"),
            std::string::npos);
}

TEST(ImpedanceCv, ImpedanceOfAnUnknownUnitIsNamedWhenMissed) {
  const std::string text =
      "V\tFreq (Hz)\tZ' (Ohm m3)\tZ'' (Ohm m3)\n" + Sweep([](double v, double re, double im) {
        return Num(v) + "\t" + Num(kF) + "\t" + Num(re) + "\t" + Num(im) + "\n";
      });
  // Quotes inside a quoted name are escaped as \x27.
  EXPECT_EQ(ErrorOf(text),
            "f.txt:1: no capacitance column (C, Cp, Cs) and no impedance (unknown unit in "
            "'Z\\x27 (Ohm m3)', 'Z\\x27\\x27 (Ohm m3)')");
}

TEST(ImpedanceCv, BinaryFileIsSaidToBeOne) {
  std::string bytes("\x89\x00\x01\x02\x00\x00\x10\x7f", 8);
  for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i * 37 % 256);
  EXPECT_NE(ErrorOf(bytes).find("f.txt: a binary file of none of the layouts read here"),
            std::string::npos);
  // UTF-16 text is text.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("V,C (pF)\n-1,10\n0,12\n")) utf16 += std::string{c, '\0'};
  EXPECT_EQ(Read(utf16).size(), 1u);
}

TEST(ImpedanceCv, RowsWithMoreFieldsThanNames) {
  // PSTrace-like: semicolons and decimal commas, C in F.
  const auto pstrace = [](const std::string& names, const std::string& before,
                          const std::string& after) {
    std::string out = "Date and time measurement:;2024-01-01 10:00:00\n" + names + "\n";
    for (int i = 0; i <= 23; ++i) {
      const double v = -2 + 0.1 * i;
      std::string row = before + Num(v) + ";" + Num(ModelC(v)) + after + "\n";
      for (char& ch : row)
        if (ch == '.') ch = ',';
      out += row;
    }
    return out;
  };
  const struct {
    const char* name;
    std::string text;
    const char* error;  // nullptr: read right
  } cases[] = {
      {"trailing empty field", pstrace("V (V);C (F)", "", ";"), nullptr},
      {"two trailing empty fields", pstrace("V (V);C (F);", "", ";;"), nullptr},
      {"a value after the named fields", pstrace("V (V);C (F)", "", ";0,5"),
       "f.txt:3: the row has 3 fields where the names row (line 2) has 2"},
      {"an unnamed index before them", pstrace("V (V);C (F)", "7;", ""),
       "f.txt:3: the row has 3 fields where the names row (line 2) has 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.error) {
      const auto curves = Read(c.text);
      ASSERT_EQ(curves.size(), 1u);
      ExpectTruth(curves[0]);
    } else {
      EXPECT_NE(ErrorOf(c.text).find(c.error), std::string::npos) << ErrorOf(c.text);
    }
  }
  // Plain commas, served by the fast row reader: one row of many has the
  // extra value, and the error names that row.
  std::string plain = "V,C (F)\n";
  for (int i = 0; i <= 23; ++i) {
    const double v = -2 + 0.1 * i;
    plain += Num(v) + "," + Num(ModelC(v)) + (i == 17 ? ",1\n" : "\n");
  }
  EXPECT_NE(
      ErrorOf(plain).find("f.txt:19: the row has 3 fields where the names row (line 1) has 2"),
      std::string::npos)
      << ErrorOf(plain);
}

}  // namespace
}  // namespace cv
