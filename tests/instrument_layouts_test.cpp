// Each layout read from a small file written the way its vendor describes
// it, with the model's own capacitances: the reader must hand back the model's
// points through whatever the file holds (C, Cp with G, impedance), and the
// fit the model's N and Vbi.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "fitting/curve_fit.h"
#include "measured/measured_data.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"
#include "test_support.h"

namespace cv {
namespace {

constexpr double kTwoPi = 6.283185307179586476925;

// The model's junction: N = 1e22, εr = 11.7, Vbi = 0.7, A = 1e-6, up to
// 0.5 V (56 points): nearer Vbi its C leaves what an instrument measures.
const test::ModelPoints& Model() {
  static const test::ModelPoints points = [] {
    test::ModelPoints p = test::ModelSweep({"1e22", "11.7", "0.7", "1e-6"});
    while (p.v.back() > 0.5) {
      p.v.pop_back();
      p.c.pop_back();
    }
    return p;
  }();
  return points;
}

std::string T(double x) {
  return ShortestText(x);
}

// A file's text built row by row from the model's points.
std::string Rows(const std::function<std::string(double v, double c)>& row) {
  std::string text;
  for (size_t i = 0; i < Model().v.size(); ++i) text += row(Model().v[i], Model().c[i]);
  return text;
}

std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// -Z'' = 1/(ωC) as a file holds it, and the C the series model gives back.
double MinusZimag(double c, double f) {
  return 1 / (kTwoPi * f * c);
}
double SeriesC(double minus_zimag, double f) {
  return -1 / (kTwoPi * f * -minus_zimag);
}

void ExpectModelFit(const MeasuredCurve& curve, std::optional<double> area = std::nullopt) {
  AnalysisSettings s;
  s.relative_permittivity = 11.7;
  s.area = area;
  const FitReport r = FitCurve(curve, s);
  EXPECT_EQ(r.result.points_used, curve.voltage.size());
  EXPECT_LT(std::fabs(r.result.doping / 1e22 - 1), 1e-9) << r.result.doping;
  EXPECT_LT(std::fabs(r.result.built_in - 0.7), 1e-9) << r.result.built_in;
}

struct LayoutCase {
  const char* name;
  std::string text;
  const char* layout;
  size_t curves;
  const char* c_from;
  std::optional<double> area;  // as the file states it
  // C of the first curve as the file's numbers give it back.
  std::function<double(double c)> c_read;
};

std::vector<LayoutCase> Cases() {
  const double f1 = 1e3, f2 = 1e4;
  std::vector<LayoutCase> cases;
  cases.push_back(
      {"EC-Lab .mpt, Latin-1, settling rows at frequency 0",
       "EC-Lab ASCII FILE\r\nNb header lines : 6\r\n\r\nElectrode surface area : 0.01 cm\xB2\r\n"
       "Ewe ctrl range : min = -10.00 V, max = 10.00 V\r\n"
       "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\t|Ewe|/V\t<Ewe>/V\tCs/\xB5"
       "F\r\n" +
           Rows([&](double v, double c) {
             std::string rows = "0\t0\t0\t0\t" + T(v) + "\t0\r\n";
             for (double f : {f1, f2})
               rows += T(f) + "\t12.5\t" + T(MinusZimag(c, f)) + "\t0.01\t" + T(v) + "\t" +
                       T(c * 1e6) + "\r\n";
             return rows;
           }),
       "EC-Lab .mpt", 2, "series", 1e-6,
       [=](double c) { return SeriesC(std::stod(T(MinusZimag(c, f1))), f1); }});
  cases.push_back({"Gamry .DTA, a ZCURVE table with names and units rows",
                   "EXPLAIN\nTAG\tMOTTSCHOTTKY\nTITLE\tLABEL\tMott-Schottky\tTest &Identifier\n"
                   "AREA\tQUANT\t0.01\tSample &Area (cm^2)\nZCURVE\tTABLE\n"
                   "\tPt\tTime\tFreq\tZreal\tZimag\tZsig\tZmod\tZphz\tIdc\tVdc\tIERange\n"
                   "\t#\ts\tHz\tohm\tohm\tV\tohm\t\xC2\xB0\tA\tV\t#\n" +
                       Rows([&](double v, double c) {
                         return "\t0\t1\t" + T(f1) + "\t5\t" + T(-MinusZimag(c, f1)) +
                                "\t1\t1\t-80\t0\t" + T(v) + "\t5\n";
                       }),
                   "Gamry .DTA", 1, "series", 1e-6,
                   [=](double c) { return SeriesC(-std::stod(T(-MinusZimag(c, f1))), f1); }});
  cases.push_back({"B1500 EasyEXPERT CSV, two runs",
                   "SetupTitle, C-V Sweep\nPrimitiveTest, C-V Sweep\n"
                   "TestParameter, Measurement.Primary.Frequency, 1000000\n"
                   "DataName, VBias, C, G\n" +
                       Rows([](double v, double c) {
                         return "DataValue, " + T(v) + ", " + T(c) + ", 1e-7\n";
                       }) +
                       "DataName, VBias, C, G\n" + Rows([](double v, double c) {
                         return "DataValue, " + T(v) + ", " + T(c) + ", 1e-7\n";
                       }),
                   "B1500 EasyEXPERT CSV", 2, "C", std::nullopt, [](double c) { return c; }});
  cases.push_back({"CH Instruments, Z'' negative, the frequency in the header",
                   "Nov. 23, 2024   17:47:14\nImpedance - Potential\nFile: c:\\data\\ms.bin\n"
                   "Instrument Model:  CHI660E\nHeader: \n\nInit E (V) = -5\nFreq (Hz) = 1000\n\n"
                   "Potential/V, Z'/ohm, Z\"/ohm, Z/ohm, Phase/deg\n\n" +
                       Rows([&](double v, double c) {
                         return T(v) + ", 5.0e+0, " + T(-MinusZimag(c, f1)) + ", 1, -80\n";
                       }),
                   "CH Instruments text", 1, "series", std::nullopt,
                   [=](double c) { return SeriesC(-std::stod(T(-MinusZimag(c, f1))), f1); }});
  cases.push_back({"Metrohm NOVA, decimal commas, index restarting per potential",
                   "Index;Potential applied (V);Frequency (Hz);Z' (\xCE\xA9);-Z'' "
                   "(\xCE\xA9);-Phase (\xC2\xB0)\n" +
                       Rows([&](double v, double c) {
                         std::string rows;
                         int index = 1;
                         for (double f : {f1, f2}) {
                           std::string line = std::to_string(index++) + ";" + T(v) + ";" + T(f) +
                                              ";10;" + T(MinusZimag(c, f)) + ";80\n";
                           for (char& ch : line)
                             if (ch == '.') ch = ',';
                           rows += line;
                         }
                         return rows;
                       }),
                   "Metrohm NOVA", 2, "series", std::nullopt,
                   [=](double c) { return SeriesC(std::stod(T(MinusZimag(c, f1))), f1); }});
  cases.push_back(
      {"PalmSens PSTrace CSV, UTF-16, one sub-table per potential",
       Utf16Le("Date and time measurement:,2024-05-02 10:11:12\r\n" + Rows([&](double v, double c) {
                 std::string rows =
                     "E dc (V):," + T(v) + "\r\nFrequency (Hz),Z' (Ohm),-Z'' (Ohm)\r\n";
                 for (double f : {f1, f2}) rows += T(f) + ",10," + T(MinusZimag(c, f)) + "\r\n";
                 return rows;
               })),
       "PalmSens PSTrace CSV", 2, "series", std::nullopt,
       [=](double c) { return SeriesC(std::stod(T(MinusZimag(c, f1))), f1); }});
  cases.push_back({"Keithley 4200 Clarius CSV",
                   "DCV_AB,Cp_AB,Gp_AB,F_AB\n" + Rows([](double v, double c) {
                     return T(v) + "," + T(c) + ",1e-9,1000000\n";
                   }),
                   "Keithley 4200 Clarius CSV", 1, "Cp", std::nullopt, [](double c) { return c; }});
  cases.push_back(
      {"IC-CAP .mdm, two blocks",
       "! VERSION = 6.00\nBEGIN_HEADER\n ICCAP_INPUTS\n  vr  V  B D CM 0.001 LIN 1 -5 0.7 58 0.1\n"
       "  f  F  B D CM 1 LIST 2\n ICCAP_OUTPUTS\n  c  C  B D CM B\n ICCAP_VALUES\n"
       "  TEMP \" 27.0000 \"\n  MAIN.AD \"1.000u\"\nEND_HEADER\n\n"
       "BEGIN_DB\n ICCAP_VAR f 1e5\n\n #vr  c\n" +
           Rows([](double v, double c) { return "  " + T(v) + "  " + T(c) + "\n"; }) +
           "END_DB\n\nBEGIN_DB\n ICCAP_VAR f 1e6\n\n #vr  c\n" +
           Rows([](double v, double c) { return "  " + T(v) + "  " + T(c) + "\n"; }) + "END_DB\n",
       "IC-CAP .mdm", 2, "C", 1e-6, [](double c) { return c; }});
  cases.push_back({"per-area capacitance needs no area",
                   "E/V\tC/\xC2\xB5"
                   "F cm-2\n" +
                       Rows([](double v, double c) {
                         // C over 1e-6 m² per cm², in µF: C·1e6 F/m² = C·1e8 µF/cm².
                         return T(v) + "\t" + T(c * 1e8) + "\n";
                       }),
                   "delimited", 1, "C", std::nullopt,
                   [](double c) { return std::stod(T(c * 1e8)) * (1e-6 * 1e4); }});
  return cases;
}

TEST(Layouts, EachReadsTheModelBack) {
  for (const LayoutCase& t : Cases()) {
    SCOPED_TRACE(t.name);
    std::vector<MeasuredCurve> curves;
    try {
      curves = ParseMeasured(t.text, "f");
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message();
      continue;
    }
    EXPECT_EQ(curves.front().layout, t.layout);
    ASSERT_EQ(curves.size(), t.curves);
    const MeasuredCurve& c = curves.front();
    EXPECT_EQ(c.c_from, t.c_from);
    EXPECT_EQ(c.area, t.area);
    EXPECT_EQ(c.direction, "up");
    ASSERT_TRUE(std::ranges::equal(c.voltage, Model().v));
    for (size_t i = 0; i < c.capacitance.size(); ++i)
      ASSERT_EQ(T(c.capacitance[i]), T(t.c_read(Model().c[i]))) << i;
    ExpectModelFit(c, c.per_area ? std::nullopt : std::optional<double>(1e-6));
  }
}

TEST(Layouts, ThePerAreaFileFitsWithoutAnArea) {
  const std::vector<LayoutCase> cases = Cases();
  const LayoutCase& t = cases.back();
  const MeasuredCurve c = ParseMeasured(t.text, "f").front();
  EXPECT_TRUE(c.per_area);
  ExpectModelFit(c);
}

TEST(Conversions, FromWhatTheFileHoldsToC) {
  const double f = 1e5, w = kTwoPi * f, c = 2e-10, g = 3e-5, rs = 50;
  // Series model: Cs = -1/(ωZ''); parallel model: Cp = -Z''/(ω|Z|²).
  const double zr = 100, zi = -1 / (w * c);
  ReadOptions series, parallel, with_rs;
  series.model = CapacitanceModel::Series;
  parallel.model = CapacitanceModel::Parallel;
  with_rs.model = CapacitanceModel::Parallel;
  with_rs.series_resistance = rs;
  const double cs = -1 / (w * zi), cp = -zi / (w * (zr * zr + zi * zi));
  const double zr_rs = zr - rs, cp_rs = -zi / (w * (zr_rs * zr_rs + zi * zi));
  // Cp with G as impedance: Z = 1/(G + jωCp).
  const double den = g * g + w * w * c * c, gzi = -w * c / den;
  const double cp_as_series = -1 / (w * gzi);
  const std::string z =
      "f (Hz)\tV\tZ' (Ohm)\tZ'' (Ohm)\n" + T(f) + "\t0\t" + T(zr) + "\t" + T(zi) + "\n";
  const std::string zneg =
      "f (Hz)\tV\tZ' (Ohm)\t-Z'' (Ohm)\n" + T(f) + "\t0\t" + T(zr) + "\t" + T(-zi) + "\n";
  const double mod = std::hypot(zr, zi), phase = std::atan2(zi, zr) * 180 / 3.14159265358979323846;
  const std::string polar =
      "f (Hz)\tV\t|Z| (Ohm)\tPhase (deg)\n" + T(f) + "\t0\t" + T(mod) + "\t" + T(phase) + "\n";
  const std::string cpg = "f (kHz)\tV\tCp (pF)\tG (uS)\n100\t0\t200\t30\n";
  struct {
    const char* name;
    std::string text;
    ReadOptions options;
    const char* c_from;
    double c;
  } cases[] = {
      {"Z' and Z'', series by default", z, {}, "series", cs},
      {"-Z'' named so", zneg, {}, "series", cs},
      {"Z'' written as -Z'' under its plain name",
       zneg.substr(0, 0) + "f (Hz)\tV\tZ' (Ohm)\tZ'' (Ohm)\n" + T(f) + "\t0\t" + T(zr) + "\t" +
           T(-zi) + "\n",
       {},
       "series",
       cs},
      {"parallel model", z, parallel, "parallel", cp},
      {"series resistance off Z' first", z, with_rs, "parallel", cp_rs},
      {"|Z| and phase", polar, series, "series",
       -1 / (w * (mod * std::sin(phase * 3.14159265358979323846 / 180)))},
      {"Cp with G as given", cpg, {}, "Cp", 2e-10},
      {"Cp with G, series model", cpg, series, "series", cp_as_series},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const MeasuredCurve curve = ParseMeasured(t.text, "f", t.options).front();
    EXPECT_EQ(curve.c_from, t.c_from);
    ASSERT_EQ(curve.capacitance.size(), 1u);
    EXPECT_EQ(T(curve.capacitance[0]), T(t.c));
  }
}

TEST(Conversions, RefusalsNameTheCause) {
  ReadOptions rs;
  rs.series_resistance = 10;
  struct {
    const char* name;
    std::string text;
    ReadOptions options;
    const char* message;
  } cases[] = {
      {"--rs without impedance", "V\tC (pF)\n1\t2\n", rs,
       "f:1: the series resistance needs impedance (Z', Z'' or |Z| and phase), Cp with G or D, or "
       "Cs with Rs or D, "
       "and the frequency"},
      {"no voltage in a sub-table",
       "Frequency (Hz),Z' (Ohm),-Z'' (Ohm)\n1000,1,2\n",
       {},
       "f:1: no voltage column (name it Voltage, V, Bias, E or Potential, or give the columns)"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    try {
      ParseMeasured(t.text, "f", t.options);
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), t.message);
    }
  }
}

}  // namespace
}  // namespace cv
