// Ordinary files with one odd thing each: each must give the junction it was
// made from (N = 1e22 m⁻³, Vbi = 0.7 V at εr 11.7 and A = 1e-6 m²), or a
// refusal that names the cause. Never a wrong number without a word.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "address_sanitizer.h"
#include "fitting/curve_fit.h"
#include "fitting/potential_scale.h"
#include "fitting/series.h"
#include "measured/column_names.h"
#include "measured/measured_data.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr double kN = 1e22, kVbi = 0.7, kEpsr = 11.7, kArea = 1e-6;

// The model's C at V, F.
double ModelC(double v) {
  return kArea * std::sqrt(1.6e-19 * 8.8454e-12 * kEpsr * kN / (2 * (kVbi - v)));
}

std::string Num(double x) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", x);
  return b;
}

// Rows "V<sep>C" from `from` to `to` (V) in `steps` steps, V written times
// `v_scale` (1000 for mV); `row` may rewrite a row's text.
std::string Rows(double from, double to, int steps, const std::string& sep = ",",
                 double v_scale = 1,
                 const std::function<std::string(double, double)>& row = nullptr) {
  std::string out;
  for (int i = 0; i <= steps; ++i) {
    const double v = from + (to - from) * i / steps;
    out += row ? row(v, ModelC(v)) : Num(v * v_scale) + sep + Num(ModelC(v));
    out += "\n";
  }
  return out;
}

AnalysisSettings Settings() {
  AnalysisSettings s;
  s.relative_permittivity = kEpsr;
  s.area = kArea;
  s.from = -5;
  s.to = 0.5;
  return s;
}

// The fit of a curve gives the model back.
void ExpectTruth(const MeasuredCurve& curve) {
  const FitReport r = FitCurve(curve, Settings());
  EXPECT_NEAR(r.result.doping / kN, 1, 1e-9) << curve.Label();
  EXPECT_NEAR(r.result.built_in, kVbi, 1e-9) << curve.Label();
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

TEST(OrdinaryFiles, ALineBetweenRowsNeverBecomesTheNames) {
  // Rows in mV: a line taken as names would read them as volts.
  const std::string head = "V (mV),C (F)\n";
  const std::string first = Rows(-5, -2.5, 25, ",", 1000), second = Rows(-2.4, 0.5, 29, ",", 1000);
  struct {
    const char* name;
    std::string between, error;
  } cases[] = {
      {"a status line", "Compliance reached\n", ""},
      {"two lines of text", "Sweep paused\nresumed by user\n", ""},
      {"NaN first", "NaN,1e-12\n", "f.txt:28: column 1: 'NaN' is not a number"},
      {"inf first", "-inf,1e-12\n", "f.txt:28: column 1: '-inf' is not a number"},
      {"NaN second", "1,nan\n", "f.txt:28: column 2: 'nan' is not a number"},
      {"past the double range", "1e999,1e-12\n",
       "f.txt:28: column 1: '1e999' is beyond the double range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = head + first + c.between + second;
    if (!c.error.empty()) {
      EXPECT_EQ(ErrorOf(text), c.error);
      continue;
    }
    const auto curves = Read(text);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].voltage.size(), 56u);
    ASSERT_EQ(curves[0].notes.size(), 1u);
    EXPECT_NE(curves[0].notes[0].find("passed over, the first at line 28"), std::string::npos)
        << curves[0].notes[0];
    ExpectTruth(curves[0]);
  }
  // A row after the text that the table's reader cannot take (a decimal
  // comma in a table of points) starts a table of its own: read, not looped on.
  EXPECT_EQ(Read("V\tC (F)\n1.5\t1e-12\n2.5\t2e-12\nnote\n1,5\t3e-12\n").size(), 2u);
  // "key: value" lines between rows start a sub-table with the same names.
  const auto blocks = Read(head + first + "Step: 2\n" + second);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].columns[0], "V [mV]");
  EXPECT_EQ(blocks[1].voltage.front(), -2.4);
}

TEST(OrdinaryFiles, SignsAndDigitGroupsAsSpreadsheetsWriteThem) {
  auto comma = [](std::string s) {
    for (char& ch : s) ch = ch == '.' ? ',' : ch;
    return s;
  };
  // "-1.000,0" mV: grouped thousands with a decimal comma.
  const std::string grouped = "V (mV);C (pF)\n" + Rows(-5, 0.3, 53, "", 1, [&](double v, double c) {
                                char mv[32];
                                std::snprintf(mv, sizeof mv, "%.1f", std::fabs(v * 1000));
                                std::string digits = comma(mv),
                                            whole = digits.substr(0, digits.find(','));
                                for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
                                  digits.insert(static_cast<size_t>(at), ".");
                                return (v < 0 ? "-" : "") + digits + ";" + comma(Num(c * 1e12));
                              });
  // U+2212 for the minus signs, in the mantissa and the exponent.
  const std::string minus_sign = "V,C\n" + Rows(-5, 0.3, 53, "", 1, [](double v, double c) {
                                   std::string t = Num(v) + "," + Num(c);
                                   for (size_t at; (at = t.find('-')) != std::string::npos;)
                                     t.replace(at, 1, "\xE2\x88\x92");
                                   return t;
                                 });
  for (const std::string& text : {grouped, minus_sign}) {
    const auto curves = Read(text);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].voltage.size(), 54u);
    ExpectTruth(curves[0]);
  }
  EXPECT_EQ(Read("V;C (pF)\n-1.000.000,5;1\n2;1\n3;1\n")[0].voltage[0], -1000000.5);
  // One group of three without the other separator may be a decimal: as before.
  EXPECT_EQ(Read("V;C (pF)\n1.500;1\n2;1\n")[0].voltage[0], 1.5);
}

TEST(OrdinaryFiles, TheVoltageByNameOrUnitNeverACounter) {
  struct {
    const char *counter, *voltage;
    const char* used;
  } cases[] = {
      {"Index", "WE(1).Potential (V)", "WE(1).Potential [V]"},
      {"Pt", "Vgate (V)", "Vgate [V]"},
      {"No.", "Vds", "Vds"},
      {"Time (s)", "Vanode", "Vanode"},
      {"Time", "Tension (V)", "Tension [V]"},
      {"Index", "E/V vs. Ag/AgCl", "E/V vs. Ag/AgCl"},
      {"Index", "E/mV vs. SCE", "E vs. SCE [mV]"},
      {"Pt", "Sweep (V)", "Sweep [V]"},  // a name we do not know, with a voltage unit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.voltage);
    const double scale = std::string(c.used).find("mV") != std::string::npos ? 1000 : 1;
    int index = 0;
    const std::string text =
        std::string(c.counter) + "\t" + c.voltage + "\tC (F)\n" +
        Rows(-5, 0.3, 53, "", 1, [&](double v, double cap) {
          return std::to_string(++index) + "\t" + Num(v * scale) + "\t" + Num(cap);
        });
    const auto curves = Read(text);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].columns[0], c.used);
    ExpectTruth(curves[0]);
  }
  EXPECT_EQ(ErrorOf("Index\tC (F)\n1\t1e-12\n2\t2e-12\n"),
            "f.txt:1: no voltage column (name it Voltage, V, Bias, E or Potential, or give the "
            "columns)");
  // Values that carry their units, in every column.
  const auto carried = Read("V,C\n" + Rows(-5, 0.3, 53, "", 1, [](double v, double c) {
                              return Num(v * 1000) + " mV," + Num(c * 1e12) + " pF";
                            }));
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_NEAR(carried[0].capacitance[0] / ModelC(-5), 1, 1e-15);
  EXPECT_NEAR(FitCurve(carried[0], Settings()).result.doping / kN, 1, 1e-9);
  // Names in the comment line right above the rows.
  int index = 0;
  const auto commented = Read("# exported by a logger\n#,V,C (F)\n" +
                              Rows(-5, 0.3, 53, "", 1, [&](double v, double c) {
                                return std::to_string(index++) + "," + Num(v) + "," + Num(c);
                              }));
  ASSERT_EQ(commented.size(), 1u);
  EXPECT_EQ(commented[0].columns[0], "V");
  ExpectTruth(commented[0]);
  // The names row repeated on every page: one table, one sweep.
  const auto pages =
      Read("V (V),C (F)\n" + Rows(-5, -2.5, 25) + "V (V),C (F)\n" + Rows(-2.4, 0.5, 29));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].voltage.size(), 56u);
  // A units row of plain SI units under the names.
  const auto units = Read("Bias\tCapacitance\nV\tF\n" + Rows(-5, 0.3, 53, "\t"));
  ASSERT_EQ(units.size(), 1u);
  ExpectTruth(units[0]);
}

TEST(OrdinaryFiles, EachSweepHoldsItsOwnPoints) {
  // −5 → 0 twice: two sweeps up, no two-point sweep down between them.
  const std::string twice = "V,C\n" + Rows(-5, 0, 50) + Rows(-5, 0, 50);
  const auto repeated = Read(twice);
  ASSERT_EQ(repeated.size(), 2u);
  for (const MeasuredCurve& c : repeated) {
    EXPECT_EQ(c.direction, "up");
    EXPECT_EQ(c.voltage.size(), 51u);
    ExpectTruth(c);
  }
  // A loop whose turning point is recorded twice, the second time with a
  // different C (hysteresis): each sweep has one of the two.
  const std::string loop =
      "V,C\n" + Rows(-5, 0, 50) + "0," + Num(2 * ModelC(0)) + "\n" + Rows(-0.1, -5, 49);
  const auto sweeps = Read(loop);
  ASSERT_EQ(sweeps.size(), 2u);
  EXPECT_EQ(sweeps[0].voltage.size(), 51u);
  EXPECT_EQ(sweeps[0].capacitance.back(), ModelC(0));
  ExpectTruth(sweeps[0]);
  EXPECT_EQ(sweeps[1].voltage.size(), 51u);
  EXPECT_EQ(sweeps[1].capacitance.front(), 2 * ModelC(0));
  // A turning point recorded once ends one sweep and starts the next.
  const auto once = Read("V,C\n" + Rows(-5, 0, 50) + Rows(-0.1, -5, 49));
  ASSERT_EQ(once.size(), 2u);
  EXPECT_EQ(once[1].voltage.front(), 0);

  // Random order: one curve per frequency, in voltage order, on request.
  std::string shuffled = "V,C\n";
  for (int i = 0; i < 54; ++i) {
    const double v = -5 + 0.1 * ((i * 37) % 54);
    shuffled += Num(v) + "," + Num(ModelC(v)) + "\n";
  }
  EXPECT_GT(Read(shuffled).size(), 10u);
  ReadOptions any;
  any.sorted_by_voltage = true;
  const auto sorted = Read(shuffled, any);
  ASSERT_EQ(sorted.size(), 1u);
  EXPECT_EQ(sorted[0].direction, "sorted");
  EXPECT_TRUE(std::is_sorted(sorted[0].voltage.begin(), sorted[0].voltage.end()));
  ExpectTruth(sorted[0]);
}

TEST(OrdinaryFiles, AnLcrMetersLogWithATimeStampOrASweepLabelFirst) {
  int second = 0;
  const auto stamped = [&](double v, double c) {
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "2024-02-27T10:%02d:%02d.850,", second / 60, second % 60);
    ++second;
    return stamp + Num(v) + "," + Num(c) + ",0.01";
  };
  const auto logged = Read("Time,Bias (V),Cp (F),D\n" + Rows(-5, 0, 50, ",", 1, stamped));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].voltage.size(), 51u);
  ExpectTruth(logged[0]);
  // "fwd" and "rev" rows: two sweeps, each with its own points.
  const auto label = [](const char* word) {
    return [word](double v, double c) { return std::string(word) + "," + Num(v) + "," + Num(c); };
  };
  const auto swept = Read("Sweep,V,Cp\n" + Rows(-5, 0, 50, ",", 1, label("fwd")) +
                          Rows(0, -5, 50, ",", 1, label("rev")));
  ASSERT_EQ(swept.size(), 2u);
  EXPECT_EQ(swept[0].direction, "up");
  EXPECT_EQ(swept[1].direction, "down");
  for (const MeasuredCurve& c : swept) ExpectTruth(c);
}

TEST(OrdinaryFiles, InductiveCurvesStayInductive) {
  // 5 frequencies, 3 of them inductive (Z'' = +ωL): -Im(Z) by its name.
  const double frequencies[] = {1e2, 1e3, 1e4, 1e5, 1e6};
  for (const char* names : {"freq/Hz\tEwe/V\tRe(Z)/Ohm\t-Im(Z)/Ohm", "f (Hz)\tE (V)\tZ'\tZ''"}) {
    SCOPED_TRACE(names);
    const bool negated = names[0] == 'f' && names[1] == 'r';
    std::string text = std::string(names) + "\n";
    for (int k = 0; k < 5; ++k) {
      const double w = 2 * M_PI * frequencies[k];
      text += Rows(-5, 0.3, 53, "", 1, [&](double v, double c) {
        const double zim = k < 2 ? -1 / (w * c) : w * 1e-3;
        return Num(frequencies[k]) + "\t" + Num(v) + "\t10\t" + Num(negated ? -zim : zim);
      });
    }
    const auto curves = Read(text);
    ASSERT_EQ(curves.size(), 5u);
    for (int k = 0; k < 5; ++k) {
      if (k < 2) {
        const FitReport r = FitCurve(curves[k], Settings());
        EXPECT_NEAR(r.result.doping / kN, 1, 1e-6);
        EXPECT_NEAR(r.result.built_in, kVbi, 1e-6);
      } else {
        try {
          FitCurve(curves[k], Settings());
          ADD_FAILURE() << "an inductive curve was fitted";
        } catch (const EFitError& e) {
          EXPECT_NE(e.Message().find("inductive"), std::string::npos) << e.Message();
        }
      }
    }
  }
}

TEST(OrdinaryFiles, HeaderValuesAsWritten) {
  struct {
    const char* line;
    std::optional<double> kelvin;
  } temperatures[] = {
      {"Temperature: 25 C", 298.15},
      {"Temperature: 25C", 298.15},
      {"Temperature: 25 °C", 298.15},
      {"T (°C): 25", 298.15},
      {"Temperature: 300 K", 300},
      {"Temperature [K]: 77", 77},
      {"Temperature: -300", std::nullopt},
      {"AIRTEMPERATURE: 25", std::nullopt},
      {"Ambient temperature: 21", std::nullopt},
  };
  for (const auto& t : temperatures) {
    SCOPED_TRACE(t.line);
    EXPECT_EQ(TemperatureFromMetadata({SplitMetadata(t.line)}), t.kelvin);
  }
  struct {
    const char* line;
    std::optional<double> area;
  } areas[] = {
      {"Area: 100 x 100 um2", 1e-8}, {"Area: 100 um x 200 um", 2e-8},
      {"Area: 0.1 × 0.1 cm", 1e-6},  {"Area (cm²): 0.01", 1e-6},
      {"Area: 100 µm²", 1e-10},      {"Area: 100 x 100", std::nullopt},
  };
  for (const auto& a : areas) {
    SCOPED_TRACE(a.line);
    const auto got = AreaFromMetadata({SplitMetadata(a.line)});
    ASSERT_EQ(got.has_value(), a.area.has_value());
    if (got) {
      EXPECT_NEAR(*got / *a.area, 1, 1e-15);
    }
  }
  struct {
    const char* name;
    std::optional<double> volts;
  } references[] = {
      {"Ag/AgCl", 0.197},
      {"Ag/AgCl (sat. KCl)", 0.197},
      {"Ag/AgCl 3M", 0.210},
      {"Ag/AgCl 3.5 M KCl", 0.205},
      {"Ag/AgCl 1M KCl", 0.235},
      {"Ag/AgCl 1 mol/L", 0.235},
      {"Ag/AgCl (0.1 M KCl)", 0.288},
      {"Ag/AgCl 3 M NaCl", 0.209},
      {"Ag/AgCl 0.3 M", std::nullopt},
      {"Ag/AgCl 2 M KCl", std::nullopt},
  };
  for (const auto& r : references) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ReferencePotential(r.name), r.volts);
  }
}

TEST(OrdinaryFiles, TemperaturesInFileNames) {
  struct {
    const char* path;
    std::optional<double> kelvin;
  } cases[] = {
      {"/d/CV-77K.txt", 77},
      {"/d/diode-300K.csv", 300},
      {"/d/sample1_77K.txt", 77},
      {"/d/d2_300K.csv", 300},
      {"/d/S1_300K", 300},
      {"/d/cell_2k_300K.txt", 300},
      {"/d/T=123_K.txt", 123},
      {"/d/run_-40C.csv", 233.15},
      {"/d/diode_25C.csv", 298.15},
      {"/d/a_300K_b_77K.txt", std::nullopt},
      {"/d/5K/plain.txt", std::nullopt},
      // A dash right before degrees Celsius is their sign; a lower-case k is kilo.
      {"/d/cf-123C.txt", 150.15},
      {"/d/CV-25C.txt", 248.15},
      {"/d/CV_1k.txt", std::nullopt},
      {"/d/CV_100k.txt", std::nullopt},
      {"/d/cf_123C_1k.txt", 396.15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    MeasuredCurve curve;
    curve.file = c.path;
    const auto t = TemperatureOf(curve);
    ASSERT_EQ(t.has_value(), c.kelvin.has_value());
    if (t) {
      EXPECT_NEAR(*t, *c.kelvin, 1e-9);
    }
  }
}

TEST(OrdinaryFiles, SelectionAndScalesThatDoNothingAreRefused) {
  auto curves = Read("V,C\n" + Rows(-5, 0.3, 53));
  try {
    SelectCurves(curves, 1e6, std::nullopt);
    ADD_FAILURE() << "a frequency selected a file without frequencies";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(),
              "f.txt: the file states no measuring frequency, so a frequency "
              "selects nothing");
  }
  // An area that takes N past the doubles: refused, never N = 0 or empty.
  for (double area : {1e-170, 1e200}) {
    AnalysisSettings s = Settings();
    s.area = area;
    try {
      FitCurve(curves[0], s);
      ADD_FAILURE() << area;
    } catch (const EFitError& e) {
      EXPECT_NE(e.Message().find("beyond the range"), std::string::npos) << e.Message();
    }
  }
}

TEST(OrdinaryFiles, ManyShortBlocksInMemoryOfTheFile) {
#if CVPLOT_ASAN
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit an address-space limit";
#endif
  // 5000 blocks of 11 rows (about 3 MB): each block used to keep room for
  // the rest of the file in huge pages, gigabytes in all.
  std::string text;
  for (int b = 0; b < 5000; ++b)
    text += "Block: " + std::to_string(b) + "\nV,C\n" + Rows(-5, 0, 10);
  struct rlimit old {};
  ::getrlimit(RLIMIT_AS, &old);
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit tight = {size_t{512} << 20, old.rlim_max};
    ::setrlimit(RLIMIT_AS, &tight);
    try {
      ::_exit(ParseMeasured(text, "blocks.csv").size() == 5000 ? 0 : 2);
    } catch (...) {
      ::_exit(3);
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace cv
