// Variants of the layouts as their vendors and users write them, each a
// small file of the model's junction (N = 1e22 m⁻³, Vbi = 0.7 V at εr 11.7
// and A = 1e-6 m²) with one thing that differs: the header's frequencies and
// temperatures, an LCR meter's log, the sweeps of a temperature series,
// versions and decimal commas. Each must give the model back, with its
// frequency and temperature, or a refusal that names the cause.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "fitting/curve_fit.h"
#include "fitting/potential_scale.h"
#include "measured/column_names.h"
#include "measured/curve_split.h"
#include "measured/measured_data.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr double kN = 1e22, kVbi = 0.7, kEpsr = 11.7, kArea = 1e-6;

double ModelC(double v) {
  return kArea * std::sqrt(1.6e-19 * 8.8454e-12 * kEpsr * kN / (2 * (kVbi - v)));
}

std::string Num(double x) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", x);
  return b;
}

// One sweep from -5 V to 0.2 V in 0.1 V steps (or back), a row each.
std::string Sweep(const std::function<std::string(double v, double c)>& row, bool down = false) {
  std::string out;
  for (int i = 0; i <= 52; ++i) {
    const double v = down ? 0.2 - 0.1 * i : -5 + 0.1 * i;
    out += row(v, ModelC(v));
  }
  return out;
}

std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

std::vector<MeasuredCurve> Read(const std::string& text, const std::string& name = "f.txt") {
  return ParseMeasured(text, name);
}

std::string ErrorOf(const std::string& text) {
  try {
    Read(text);
  } catch (const EInOutError& e) {
    return e.Message();
  }
  return "no error";
}

void ExpectTruth(const MeasuredCurve& curve) {
  AnalysisSettings s;
  s.relative_permittivity = kEpsr;
  s.area = kArea;
  const FitReport r = FitCurve(curve, s);
  EXPECT_NEAR(r.result.doping / kN, 1, 1e-6) << curve.Label();
  EXPECT_NEAR(r.result.built_in, kVbi, 1e-6) << curve.Label();
}

std::string Frequencies(const std::vector<MeasuredCurve>& curves) {
  std::string out;
  for (const MeasuredCurve& c : curves)
    out += (out.empty() ? "" : " ") + (c.frequency ? Num(*c.frequency) : "-") + c.direction;
  return out;
}

TEST(HeaderFrequencies, GivenToTheBlocksInOrderAndSelectable) {
  const auto value = [](double v, double c) {
    return "DataValue, " + Num(v) + ", " + Num(c) + ", 1e-7\n";
  };
  const std::string head =
      "SetupTitle, CV Sweep\nPrimitiveTest, C-V Sweep\n"
      "TestParameter, Measurement.Primary.Locus, Double\n"
      "TestParameter, Measurement.Secondary.Frequency, 10000, 100000, 1000000\n";
  std::string one_table = head + "DataName, VBias, C, G\n";
  std::string three_tables = head;
  for (int k = 0; k < 3; ++k) {
    one_table += Sweep(value) + Sweep(value, true);
    three_tables += "DataName, VBias, C, G\n" + Sweep(value) + Sweep(value, true);
  }
  const std::string rows =
      Sweep([](double v, double c) { return Num(v) + "\t" + Num(c) + "\r\n"; });
  struct {
    const char* name;
    std::string text;
    const char* frequencies;
  } cases[] = {
      {"B1500, the secondary sweep in one table", one_table,
       "10000up 10000down 100000up 100000down 1000000up 1000000down"},
      {"B1500, a table per frequency", three_tables,
       "10000up 10000down 100000up 100000down 1000000up 1000000down"},
      {"UTF-16, f = 10 kHz", Utf16Le("f = 10 kHz\r\nV (V)\tC (F)\r\n" + rows), "10000up"},
      {"in a line of text", "C-V at f = 1 MHz, T = 300 K\nV (V)\tC (F)\n" + rows, "1000000up"},
      {"a comment line, a unit and more after it",
       "# Frequency: 100 kHz (osc. level 30 mV)\nV (V)\tC (F)\n" + rows, "100000up"},
      {"a list sharing its unit",
       "Frequencies: 1, 10 kHz\nV (V)\tC (F)\n" + rows + "Step: 2\n" + rows, "1000up 10000up"},
      {"bounds are no frequency", "Low Frequency (Hz) = 1\nV (V)\tC (F)\n" + rows, "-up"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    std::vector<MeasuredCurve> curves;
    try {
      curves = Read(t.text);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message();
      continue;
    }
    EXPECT_EQ(Frequencies(curves), t.frequencies);
    for (const MeasuredCurve& c : curves) ExpectTruth(c);
    if (!curves.front().frequency) continue;
    const auto picked = SelectCurves(curves, *curves.back().frequency, std::string("up"));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].frequency, curves.back().frequency);
  }
  // A list that fits neither the tables nor equal parts of one: named, not guessed.
  const auto odd =
      Read(head + "DataName, VBias, C, G\n" + Sweep(value) + "DataValue, 0.3, 1e-12, 0\n");
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_FALSE(odd[0].frequency);
  ASSERT_EQ(odd[0].notes.size(), 1u);
  EXPECT_EQ(odd[0].notes[0],
            "the header lists 3 frequencies (10 kHz, 100 kHz, 1 MHz) for 1 table of 54 rows: none "
            "given to them");
  // A frequency in the file's name, where the file states none: with its unit only.
  EXPECT_EQ(Read("V C\n" + rows, "/d/CV_1kHz.txt")[0].frequency, 1000);
  EXPECT_FALSE(Read("V C\n" + rows, "/d/CV_1k.txt")[0].frequency);
}

TEST(HeaderFrequencies, ListsAsWritten) {
  struct {
    const char* line;
    std::vector<double> hertz;
  } cases[] = {
      {"Frequency [Hz]: 1e5", {1e5}}, {"Frequency (kHz): 1, 10, 100", {1e3, 1e4, 1e5}},
      {"f = 10kHz", {1e4}},           {"Test frequency: 1 MHz, 100 kHz", {1e6, 1e5}},
      {"Freq: 1k 10k", {1e3, 1e4}},   {"Frequency: 0.5 kHz", {500}},
      {"Frequency: 50 mV", {}},       {"Line frequency: 50 Hz", {}},
      {"Frequency start: 1 Hz", {}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.line);
    EXPECT_EQ(FrequenciesFromMetadata({SplitMetadata(t.line)}), t.hertz);
  }
  // The units of a temperature, as written in a cell of their own.
  for (const char* celsius : {"C", "oC",
                              "\xC2\xB0"
                              "C",
                              "\xC2\xBA"
                              "C",
                              "\xE2\x84\x83", "deg C", "Celsius"})
    EXPECT_EQ(TemperatureUnit(celsius), TemperatureScale::Celsius) << celsius;
  for (const char* kelvin : {"K", "\xE2\x84\xAA", "kelvin"})
    EXPECT_EQ(TemperatureUnit(kelvin), TemperatureScale::Kelvin) << kelvin;
  EXPECT_EQ(TemperatureUnit("K/min"), TemperatureScale::None);
}

// Layouts' variants from their vendors' descriptions that their first
// fixtures did not have: each read with its frequency and fitted to the model.
TEST(LayoutVariants, VersionsCommasAndHeaders) {
  const auto comma = [](std::string s) {
    for (char& c : s) c = c == '.' ? ',' : c;
    return s;
  };
  const auto z = [](double f, double c) { return Num(1 / (2 * M_PI * f * c)); };
  const auto value = [](double v, double c) {
    return "DataValue, " + Num(v) + ", " + Num(c) + ", 1e-7\n";
  };
  struct {
    const char* name;
    std::string text;
    std::optional<double> frequency;  // of the curve fitted: the first one up
    const char* layout;
  } cases[] = {
      {"EC-Lab .mpt with decimal commas, three header lines",
       "EC-Lab ASCII FILE\nNb header lines : 3\nfreq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\t<Ewe>/V\n" +
           Sweep([&](double v, double c) {
             return comma("1000\t12.5\t" + z(1e3, c) + "\t" + Num(v)) + "\n";
           }),
       1e3, "EC-Lab .mpt"},
      {"Gamry .DTA with decimal commas",
       "EXPLAIN\nTAG\tMOTTSCHOTTKY\nZCURVE\tTABLE\n\tPt\tFreq\tZreal\tZimag\tVdc\n\t#"
       "\tHz\tohm\tohm\tV\n" +
           Sweep([&](double v, double c) {
             return comma("\t0\t1000\t5\t-" + z(1e3, c) + "\t" + Num(v)) + "\n";
           }),
       1e3, "Gamry .DTA"},
      {"B1500 with record, analysis and dimension lines",
       "SetupTitle, CV Sweep\nTestParameter, Measurement.Secondary.Frequency, 1000000\n"
       "MetaData, TestRecord.RecordTime, 2024/01/01 10:00:00\n"
       "AnalysisSetup, Analysis.Setup.Vector.Graph.YAxis.Name, C\nDimension1, 53\nDimension2, 1\n"
       "DataName, VBias, C, G\n" +
           Sweep(value),
       1e6, "B1500 EasyEXPERT CSV"},
      {"IC-CAP with its frequency as a block's variable",
       "BEGIN_HEADER\n ICCAP_INPUTS\n  vr  V  B D CM 0.001 LIN 1 -5 0.2 53 0.1\n ICCAP_OUTPUTS\n"
       "  c  C  B D CM B\nEND_HEADER\nBEGIN_DB\n ICCAP_VAR f 1e6\n #vr  c\n" +
           Sweep([](double v, double c) { return "  " + Num(v) + "  " + Num(c) + "\n"; }) +
           "END_DB\n",
       1e6, "IC-CAP .mdm"},
      {"PSTrace with 'Edc = 0.1 V' sub-tables",
       "Date and time measurement:,2024-05-02 10:11:12\n" + Sweep([&](double v, double c) {
         return "Edc = " + Num(v) + " V\nFrequency (Hz),Z' (Ohm),-Z'' (Ohm)\n1000,10," + z(1e3, c) +
                "\n";
       }),
       1e3, "PalmSens PSTrace CSV"},
      {"Clarius at three frequencies",
       "DCV_AB,Cp_AB,Gp_AB,F_AB\n" + Sweep([](double v, double c) {
         return Num(v) + "," + Num(c) + ",1e-9,10000\n";
       }) + Sweep([](double v, double c) { return Num(v) + "," + Num(c) + ",1e-9,100000\n"; }),
       1e4, "Keithley 4200 Clarius CSV"},
      {"a table in mV and pF by underscores",
       "Vbias_mV\tCp_pF\tG_uS\n" + Sweep([](double v, double c) {
         return Num(v * 1000) + "\t" + Num(c * 1e12) + "\t1.5\n";
       }),
       std::nullopt, "delimited"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    std::vector<MeasuredCurve> curves;
    try {
      curves = Read(t.text);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message();
      continue;
    }
    EXPECT_EQ(curves[0].layout, t.layout);
    EXPECT_EQ(curves[0].frequency, t.frequency);
    EXPECT_EQ(curves[0].voltage.size(), 53u);
    ExpectTruth(curves[0]);
  }
}

TEST(LcrLogs, CommentsLabelsAndUnitsAfterAnUnderscore) {
  // Rows of a log: a time stamp, a sweep's label, then the numbers in mV and nF.
  int second = 0;
  const auto logged = [&](const std::string& stamp_form, const char* label) {
    return [&, stamp_form, label](double v, double c) {
      char stamp[64];
      std::snprintf(stamp, sizeof stamp, stamp_form.c_str(), second / 60, second % 60);
      ++second;
      return std::string(stamp) + "," + label + "1000," + Num(v * 1000) + "," + Num(c * 1e9) +
             ",1.5\n";
    };
  };
  const std::string names = "Timestamp,Sweep,Freq_Hz,Vbias_mV,Cp_nF,G_uS\n";
  const std::string comments = "# LCR meter log\n# Instrument: E4980A\n# Level: 30 mV\n";
  struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"comments, ISO stamps, a sweep number",
       comments + names + Sweep(logged("2024-02-27T10:%02d:%02d.850", "1,"))},
      {"a date and time with a blank, a label",
       names + Sweep(logged("2024-02-27 10:%02d:%02d", "fwd,"))},
      {"date and time in fields of their own", "Date,Time,Sweep,Freq_Hz,Vbias_mV,Cp_nF,G_uS\n" +
                                                   Sweep(logged("27/02/2024,10:%02d:%02d", "up,"))},
      {"a clock with PM", comments + names + Sweep(logged("2/27/2024 1:%02d:%02d PM", "1,"))},
      {"a dotted date", "Date,Time,Sweep,Freq_Hz,Vbias_mV,Cp_nF,G_uS\n" +
                            Sweep(logged("27.02.2024,10:%02d:%02d", "fwd,"))},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    std::vector<MeasuredCurve> curves;
    try {
      curves = Read(t.text);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message();
      continue;
    }
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].voltage.size(), 53u);
    EXPECT_EQ(curves[0].frequency, 1000);
    EXPECT_EQ(curves[0].columns[0], "Vbias [mV]");
    ExpectTruth(curves[0]);
  }
}

TEST(Overflow, AnyRowWhereverItIs) {
  const std::string rows =
      Sweep([](double v, double c) { return Num(v * 1000) + "," + Num(c) + "\n"; });
  struct {
    const char* name;
    std::string text, error;
  } cases[] = {
      {"the first row after the names", "V (mV),C (F)\n1e999,1e-12\n" + rows,
       "f.txt:2: column 1: '1e999' is beyond the double range"},
      {"the first row of the file", "1e999,1e-12\n" + rows,
       "f.txt:1: column 1: '1e999' is beyond the double range"},
      {"the first row, in a second column", "V (mV),C (F)\n1,-1e999\n" + rows,
       "f.txt:2: column 2: '-1e999' is beyond the double range"},
      {"after a time stamp", "Time,V (mV),C (F)\n10:00:01,1e400,1e-12\n" + rows,
       "f.txt:2: column 2: '1e400' is beyond the double range"},
      {"the last row", "V (mV),C (F)\n" + rows + "1,1e999\n",
       "f.txt:55: column 2: '1e999' is beyond the double range"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(ErrorOf(t.text), t.error);
  }
}

TEST(HeaderTemperatures, UnitsAsKeyboardsWriteThemAndNeverAQuantityOfIt) {
  struct {
    const char* lines;
    std::optional<double> kelvin;
  } cases[] = {
      {"Temperature: 25 oC", 298.15},
      {"Temperature: 25 \xC2\xBA"
       "C",
       298.15},
      {"Temperature: 25 \xE2\x84\x83", 298.15},
      {"Temperature (deg C): 25", 298.15},
      {"Temperature: 77 F", (77 - 32) * 5.0 / 9 + 273.15},
      {"Temperature: 25 degrees Celsius", 298.15},
      {"Temperature stability: 0.1 K\nTemperature ramp: 2 K/min\nTemperature: 298.15 K", 298.15},
      {"Temperature range: 100 K\nSample temperature: 310 K", 310},
      {"Temperature: 2 K/min", std::nullopt},
      {"Temperature: 25 %", std::nullopt},
      {"Template version: 2\nWait t: 10", std::nullopt},
      {"Temp.: 77", 77},
      {"Temperature: -73.15 oC", 200},
  };
  const std::string rows = Sweep([](double v, double c) { return Num(v) + "\t" + Num(c) + "\n"; });
  for (const auto& t : cases) {
    SCOPED_TRACE(t.lines);
    const auto curves = Read(std::string(t.lines) + "\nV (V)\tC (F)\n" + rows);
    ASSERT_EQ(curves.size(), 1u);
    ASSERT_EQ(curves[0].temperature.has_value(), t.kelvin.has_value());
    if (t.kelvin) {
      EXPECT_EQ(*curves[0].temperature, *t.kelvin);
    }
  }
}

TEST(TemperatureColumns, EachTemperatureItsOwnCurveAtItsOwnMean) {
  // Sweeps alternating up and down at four temperatures, T read to ±0.02 K.
  for (const char* name : {"T/K", "T (K)",
                           "T/\xC2\xB0"
                           "C",
                           "Temp_K"}) {
    SCOPED_TRACE(name);
    const bool celsius = std::string(name).find('C') != std::string::npos;
    std::string text = std::string(name) + "\tV (V)\tC (F)\n";
    for (int k = 0; k < 4; ++k) {
      int i = 0;
      text += Sweep(
          [&](double v, double c) {
            const double t = 200 + 10 * k + 0.02 * (i++ % 3 - 1) - (celsius ? 273.15 : 0);
            return Num(t) + "\t" + Num(v) + "\t" + Num(c) + "\n";
          },
          k % 2 == 1);
    }
    const auto curves = Read(text);
    ASSERT_EQ(curves.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(curves[k].voltage.size(), 53u);
      EXPECT_EQ(curves[k].direction, k % 2 ? "down" : "up");
      ASSERT_TRUE(curves[k].temperature);
      EXPECT_NEAR(*curves[k].temperature, 200 + 10 * k, 0.02);
      ExpectTruth(curves[k]);
    }
  }
  // A column of zeros, as Gamry writes where no probe is connected, is no reading.
  std::string zeros =
      "V (V)\tC (F)\tTemp (\xC2\xB0"
      "C)\n";
  zeros += Sweep([&](double v, double c) { return Num(v) + "\t" + Num(c) + "\t0\n"; }, false);
  const auto curves = Read(zeros);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_FALSE(curves[0].temperature);
}

TEST(CurveSplit, ABiasWithNoiseIsOneBias) {
  struct {
    const char* name;
    std::vector<double> v;
    bool swept;
  } cases[] = {
      {"0.3 mV of noise about 0 V",
       {0.0006, -0.0004, 0.0002, -0.0006, 0.0003, 0.0001, -0.0002},
       false},
      {"a sweep of 2 mV steps",
       {0, 0.002, 0.004, 0.006, 0.008, 0.01, 0.012, 0.014, 0.016, 0.018, 0.02, 0.022},
       true},
      {"five points 0.1 V apart", {-0.2, -0.1, 0, 0.1, 0.2}, true},
      {"one bias", {0.5, 0.5, 0.5}, false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(VoltageSwept(t.v), t.swept);
  }
}

TEST(TextBetweenRows, AStatusWithAColonKeepsTheSweepWhole) {
  const std::string first =
      Sweep([](double v, double c) { return v < -2.45 ? Num(v) + "," + Num(c) + "\n" : ""; });
  const std::string second =
      Sweep([](double v, double c) { return v >= -2.45 ? Num(v) + "," + Num(c) + "\n" : ""; });
  for (const char* status : {"Warning: range changed", "Note = paused by user", "Sample: A2"}) {
    SCOPED_TRACE(status);
    const auto curves = Read("V (V),C (F)\n" + first + status + "\n" + second);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].voltage.size(), 53u);
    ASSERT_EQ(curves[0].notes.size(), 1u);
    EXPECT_NE(curves[0].notes[0].find(status), std::string::npos) << curves[0].notes[0];
  }
}

TEST(NothingLost, WhatIsNoCurveIsNamed) {
  // Gamry's open-circuit table before the sweep: no capacitance, but said.
  const auto curves = Read(
      "EXPLAIN\nTAG\tMOTTSCHOTTKY\nOCVCURVE\tTABLE\n\tPt\tT\tVf\n\t#\ts\tV vs. Ref.\n\t0\t0\t0.1\n"
      "\t1\t1\t0.1\nZCURVE\tTABLE\n\tPt\tFreq\tZreal\tZimag\tVdc\n\t#\tHz\tohm\tohm\tV\n" +
      Sweep([](double v, double c) {
        return "\t0\t1000\t5\t" + Num(-1 / (2 * M_PI * 1000 * c)) + "\t" + Num(v) + "\n";
      }));
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(
      curves[0].notes,
      std::vector<std::string>{"table OCVCURVE (the open-circuit potential, 2 rows) passed over"});
  ExpectTruth(curves[0]);
}

TEST(References, EveryNameTheMessageListsIsKnown) {
  // "SHE/NHE 0 V, Ag/AgCl (sat. KCl) +0.197 V, …": each name as listed.
  const std::string known = KnownReferences();
  size_t start = 0, depth = 0, names = 0;
  for (size_t i = 0; i <= known.size(); ++i) {
    if (i < known.size() && known[i] == '(') ++depth;
    if (i < known.size() && known[i] == ')') --depth;
    if (i < known.size() && !(known[i] == ',' && depth == 0)) continue;
    const std::string entry = known.substr(start, i - start);
    start = i + 2;
    const size_t volts_at = entry.rfind(' ', entry.size() - 3);
    const std::string name = entry.substr(0, volts_at);
    const double volts = std::stod(entry.substr(volts_at + 1));
    SCOPED_TRACE(name);
    EXPECT_EQ(ReferencePotential(name), volts);
    ++names;
  }
  EXPECT_EQ(names, 10u);
  EXPECT_EQ(ReferencePotential("Hg/HgO (1 M KOH)"), std::nullopt);  // a filling not known
}

}  // namespace
}  // namespace cv
