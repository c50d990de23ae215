#include "analysis/measured_data.h"

#include <gtest/gtest.h>

#include "runtime/exceptions.h"

namespace cv {
namespace {

struct Expect {
  std::vector<double> v, c;
  std::optional<double> area = std::nullopt;
};

TEST(ParseMeasured, ReadsTheFormsInstrumentsWrite) {
  struct {
    const char* name;
    std::string text;
    Expect expect;
    ReadOptions options = {};
  } cases[] = {
      {"bare two columns", "-1 2e-12\n0 3e-12\n", {{-1, 0}, {2e-12, 3e-12}}},
      {"CRLF, tabs, trailing tab",
       "V\tC\r\n-1\t2e-12\t\r\n0\t3e-12\t\r\n",
       {{-1, 0}, {2e-12, 3e-12}}},
      {"blank lines and comments",
       "# sweep\n\nV,C\n\n-1,2e-12\n# mid\n0,3e-12\n",
       {{-1, 0}, {2e-12, 3e-12}}},
      {"cvsweep's own CSV",
       "V,C,InvC2\n-5,2.1719914057534082e-13,2.1197458566034324e+25\n0,1e-13,\n",
       {{-5, 0}, {2.1719914057534082e-13, 1e-13}}},
      {"named columns in any order, units",
       "Freq\tCp (pF)\tBias [mV]\n1e6\t2\t-1000\n1e6\t3\t0\n",
       {{-1, 0}, {2e-12, 3e-12}}},
      {"nF and uF", "Voltage (V);Capacitance [nF]\n-1;2\n", {{-1}, {2e-9}}},
      {"µF in UTF-8",
       "V\tC [\xC2\xB5"
       "F]\n1\t2\n",
       {{1}, {2e-6}}},
      {"semicolons with decimal commas",
       "V;C\n-1,5;1,5E-08\n0;2,5E-08;\n",
       {{-1.5, 0}, {1.5e-8, 2.5e-8}}},
      {"metadata header, Latin-1 cm\xB2",
       "Sample: A1\nCell Area (cm\xB2) \t0.57\nTemperature [K]: \t293\nV\tC\n1\t2\n",
       {{1}, {2}, 0.57 * 1e-4}},
      {"area in mm² in the value", "Area: 2 mm\xC2\xB2\nV C\n1 2\n", {{1}, {2}, 2e-6}},
      {"area without unit is not used", "Area: 2\n1 2\n", {{1}, {2}, std::nullopt}},
      {"runs of blanks", "  V    C  \n  1    2  \n", {{1}, {2}}},
      {"--columns overrides", "a,b,c\n1,2,3\n", {{3}, {1}}, {std::pair{3, 1}}},
      {"underflow is zero", "1 1e-400\n", {{1}, {0}}},
      {"leading plus", "+1 +2\n", {{1}, {2}}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const MeasuredData d = ParseMeasured(t.text, "f.txt", t.options);
    EXPECT_EQ(d.voltage, t.expect.v);
    EXPECT_EQ(d.capacitance, t.expect.c);
    EXPECT_EQ(d.area, t.expect.area);
  }
}

TEST(ParseMeasured, MetadataIsKept) {
  const MeasuredData d = ParseMeasured("Temperature [K]: \t293\nOperator\tme\nV C\n1 2\n", "f");
  ASSERT_EQ(d.metadata.size(), 2u);
  EXPECT_EQ(d.metadata[0], (std::pair<std::string, std::string>{"Temperature [K]", "293"}));
  EXPECT_EQ(d.metadata[1], (std::pair<std::string, std::string>{"Operator", "me"}));
}

TEST(ParseMeasured, ErrorsNameTheFileLineAndColumn) {
  struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"not a number", "V,C\n1,2\n2,x\n", "f.txt:3: column 2: 'x' is not a number"},
      {"infinity", "1 2\n2 inf\n", "f.txt:2: column 2: 'inf' is not a number"},
      {"nan", "1 nan\n", "f.txt:1: column 2: 'nan' is not a number"},
      {"beyond the double range", "1 2\n1e400 2\n",
       "f.txt:2: column 1: '1e400' is beyond the double range"},
      {"missing column", "1 2\n3\n", "f.txt:2: column 2 is missing (the line has 1)"},
      {"no data", "# nothing\nV C\n", "f.txt: no rows of numbers"},
      {"empty", "", "f.txt: no rows of numbers"},
      {"unknown unit", "V [V]\tC [F/cm2]\n1\t2\n",
       "f.txt:1: column 2: unknown unit in 'C [F/cm2]'"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    try {
      ParseMeasured(t.text, "f.txt");
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), t.message);
    }
  }
}

TEST(ReadMeasuredFile, AMissingFileSaysWhy) {
  try {
    ReadMeasuredFile("/nonexistent/x.txt");
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "/nonexistent/x.txt: No such file or directory");
  }
}

}  // namespace
}  // namespace cv
