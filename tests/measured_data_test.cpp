#include "measured/measured_data.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "address_sanitizer.h"
#include "measured/text_lines.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

struct Expect {
  Values v, c;
  std::optional<double> area = std::nullopt;
};

MeasuredCurve Only(const std::string& text, const ReadOptions& options = {}) {
  const auto curves = ParseMeasured(text, "f.txt", options);
  EXPECT_EQ(curves.size(), 1u);
  return curves.front();
}

std::string ErrorOf(const std::string& text, const ReadOptions& options = {}) {
  try {
    ParseMeasured(text, "f.txt", options);
  } catch (const EInOutError& e) {
    return e.Message();
  }
  return "no error";
}

TEST(ParseMeasured, ReadsTheFormsInstrumentsWrite) {
  ReadOptions pf;
  pf.capacitance_unit = 1e-12;
  ReadOptions mv;
  mv.voltage_unit = 1e-3;
  ReadOptions third_first;
  third_first.columns = std::pair{3, 1};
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
      {"CR only", "V\tC\r-1\t2e-12\r0\t3e-12\r", {{-1, 0}, {2e-12, 3e-12}}},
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
      {"µF in Latin-1",
       "V\tC [\xB5"
       "F]\n1\t2\n",
       {{1}, {2e-6}}},
      {"slash units", "Ewe/V\tC/nF\n1\t2\n", {{1}, {2e-9}}},
      {"units kept when the other name is unknown",
       "Gate Voltage (V),Cap. (pF)\n1,2\n",
       {{1}, {2e-12}}},
      {"VR and Cap.", "VR (V)\tCap. (pF)\n1\t2\n", {{1}, {2e-12}}},
      {"German names", "Spannung (V);Kapazitaet (pF)\n1;2\n", {{1}, {2e-12}}},
      {"a units row under the names", "Voltage\tCapacitance\nmV\tpF\n1000\t2\n", {{1}, {2e-12}}},
      {"BOM before mV", "\xEF\xBB\xBFVoltage (mV),C (pF)\n1000,2\n", {{1}, {2e-12}}},
      {"semicolons with decimal commas",
       "V;C\n-1,5;1,5E-08\n0;2,5E-08;\n",
       {{-1.5, 0}, {1.5e-8, 2.5e-8}}},
      {"metadata header, Latin-1 cm\xB2",
       "Sample: A1\nCell Area (cm\xB2) \t0.57\nTemperature [K]: \t293\nV\tC\n1\t2e-9\n",
       {{1}, {2e-9}, 0.57e-4}},
      {"area in mm² in the value", "Area: 2 mm\xC2\xB2\nV C\n1 2e-9\n", {{1}, {2e-9}, 2e-6}},
      {"area in nm²", "Area: 1e12 nm2\nV C\n1 2e-9\n", {{1}, {2e-9}, 1e-6}},
      {"area with a decimal comma", "Area: 0,01 cm\xC2\xB2\nV;C\n1;2e-9\n", {{1}, {2e-9}, 1e-6}},
      {"area without unit is not used", "Area: 2\n1 2e-9\n", {{1}, {2e-9}, std::nullopt}},
      {"runs of blanks", "  V    C  \n  1    2e-9  \n", {{1}, {2e-9}}},
      {"--columns overrides", "a,b,c\n1e-9,2,3\n", {{3}, {1e-9}}, third_first},
      {"--c-unit for a unit-less column", "V C\n1 2\n", {{1}, {2e-12}}, pf},
      {"--v-unit", "V C\n1000 2e-12\n", {{1}, {2e-12}}, mv},
      {"underflow is zero", "1 1e-400\n", {{1}, {0}}},
      {"leading plus", "+1 +2e-9\n", {{1}, {2e-9}}},
      {"quoted CSV", "\"V (V)\",\"C (pF)\"\n\"1\",\"2\"\n", {{1}, {2e-12}}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const MeasuredCurve d = Only(t.text, t.options);
    EXPECT_EQ(d.voltage, t.expect.v);
    EXPECT_EQ(d.capacitance, t.expect.c);
    EXPECT_EQ(d.area, t.expect.area);
  }
}

TEST(ParseMeasured, EncodingsAreTold) {
  auto utf16 = [](const std::string& ascii, bool le) {
    std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) out += le ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
  };
  struct {
    const char* name;
    std::string text;
    const char* encoding;
  } cases[] = {
      {"ASCII", "V C\n1 2e-9\n", "ASCII"},
      {"UTF-8",
       "V\tC [\xC2\xB5"
       "F]\n1\t2\n",
       "UTF-8"},
      {"UTF-8 with BOM", "\xEF\xBB\xBFV C\n1 2e-9\n", "UTF-8 with BOM"},
      {"Latin-1",
       "V\tC [\xB5"
       "F]\n1\t2\n",
       "ISO-8859-1"},
      {"UTF-16LE", utf16("V\tC (pF)\r\n1\t2\r\n", true), "UTF-16LE"},
      {"UTF-16BE", utf16("V\tC (pF)\r\n1\t2\r\n", false), "UTF-16BE"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const MeasuredCurve d = Only(t.text);
    EXPECT_EQ(d.encoding, t.encoding);
    EXPECT_EQ(d.voltage, Values{1});
  }
}

TEST(ParseMeasured, MetadataIsKept) {
  const MeasuredCurve d = Only("Temperature [K]: \t293\nOperator\tme\nV C\n1 2e-9\n");
  ASSERT_EQ(d.metadata.size(), 2u);
  EXPECT_EQ(d.metadata[0], (std::pair<std::string, std::string>{"Temperature [K]", "293"}));
  EXPECT_EQ(d.metadata[1], (std::pair<std::string, std::string>{"Operator", "me"}));
  EXPECT_EQ(d.temperature, 293);
}

TEST(ParseMeasured, CurvesSplitBySweepDirectionAndFrequency) {
  const auto updown = ParseMeasured("V C\n-1 1e-9\n0 2e-9\n1 3e-9\n0 2e-9\n-1 1e-9\n", "f");
  ASSERT_EQ(updown.size(), 2u);
  EXPECT_EQ(updown[0].direction, "up");
  EXPECT_EQ(updown[0].voltage, (Values{-1, 0, 1}));
  EXPECT_EQ(updown[1].direction, "down");
  EXPECT_EQ(updown[1].voltage, (Values{1, 0, -1}));
  const auto freq =
      ParseMeasured("V\tf (kHz)\tC (pF)\n0\t1\t1\n0\t10\t2\n1\t1\t3\n1\t10\t4\n", "f");
  ASSERT_EQ(freq.size(), 2u);
  EXPECT_EQ(freq[0].frequency, 1e3);
  EXPECT_EQ(freq[0].capacitance, (Values{1e-12, 3e-12}));
  EXPECT_EQ(freq[1].frequency, 1e4);
  EXPECT_EQ(freq[1].Label(), "10 kHz, up");
}

TEST(ParseMeasured, ErrorsNameTheFileLineAndColumn) {
  struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"not a number", "V,C\n1,2e-9\n2,x\n", "f.txt:3: column 2: 'x' is not a number"},
      {"infinity", "1 2e-9\n2 inf\n", "f.txt:2: column 2: 'inf' is not a number"},
      {"nan", "1 nan\n", "f.txt:1: column 2: 'nan' is not a number"},
      {"beyond the double range", "1 2e-9\n1e400 2\n",
       "f.txt:2: column 1: '1e400' is beyond the double range"},
      {"missing column", "1 2e-9\n3\n", "f.txt:2: column 2 is missing (the line has 1)"},
      {"no data", "# nothing\nV C\n", "f.txt: no rows of numbers"},
      {"empty", "", "f.txt: no rows of numbers"},
      {"unknown unit", "V [V]\tC [F/s]\n1\t2\n", "f.txt:1: column 2: unknown unit in 'C [F/s]'"},
      {"control bytes are escaped and quotes cut short",
       "V,C\n1,\x1b[31m" + std::string(100, 'z') + "\n",
       "f.txt:2: column 2: '\\x1b[31mzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz…' is not a number"},
      {"pF written without a unit", "V,C\n-1,20.5\n0,12.25\n",
       "f.txt:1: column 2 ('C') has no unit and typical values of 20.5, which cannot be farads of "
       "a junction; give its unit by the capacitance unit setting: --c-unit pF in cvsweep, "
       "c_unit='pF' in Python, the C unit box in the window (and millivolts by --v-unit mV, "
       "v_unit='mV')"},
      {"impedance without a frequency", "V\tZ'\tZ''\n1\t2\t-3\n",
       "f.txt:1: impedance without a frequency column: C cannot be had"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(ErrorOf(t.text), t.message);
  }
  // A line as long as a file: refused, not read into memory whole.
  EXPECT_EQ(ErrorOf("V C\n1 " + std::string(2 << 20, '1')),
            "f.txt:2: the line is longer than 1 MiB; is this a text file?");
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + name;
}

TEST(ReadMeasuredFile, WhatCannotBeReadSaysWhy) {
  ReadOptions window;
  window.regular_files_only = true;
  const std::string fifo = TempPath("measured.fifo");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct {
    const char* name;
    std::string path;
    ReadOptions options;
    std::string message;
  } cases[] = {
      {"missing", "/nonexistent/x.txt", {}, "/nonexistent/x.txt: No such file or directory"},
      {"a folder", "/", {}, "/: is a folder"},
      {"a FIFO in the window", fifo, window,
       fifo + ": not a regular file (pipes and devices are read by cvsweep)"},
      // Endless zeros are bytes of no text: said so before any line is read.
      {"/dev/zero",
       "/dev/zero",
       {},
       "/dev/zero: a binary file of none of the layouts read here (C-V tables are text; "
       "impedance spectra are read from BioLogic .mpr, Ivium .idf/.ids, PalmSens .pssession, "
       "Zahner .ism)"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    try {
      ReadMeasuredFile(t.path, t.options);
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), t.message);
    }
  }
  ::unlink(fifo.c_str());
}

TEST(ReadMeasuredFile, AFileThatShrinksWhileReadIsAnError) {
  const std::string path = TempPath("shrinking.txt");
  std::string text = "V C\n";
  for (int i = 0; i < 200000; ++i) text += std::to_string(i) + " 1e-9\n";
  std::ofstream(path) << text;
  // Truncated after the reader learnt its size, as by a writer rewriting it.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ::fstat(fd, &info);
  ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
  try {
    TextLines lines(fd, path, info.st_size);
    std::string_view line;
    while (lines.Next(line)) {
    }
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_NE(e.Message().find("the file shrank while it was read"), std::string::npos);
  }
  ::close(fd);
}

TEST(ReadMeasuredFile, AllocationFailureIsAnErrorForThatFile) {
  // Under a small address-space limit a large file cannot be kept: an error,
  // never an abort.
#if CVPLOT_ASAN
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit an address-space limit";
#endif
  const std::string path = TempPath("large.txt");
  {
    std::ofstream out(path);
    out << "V C\n";
    for (int i = 0; i < 3000000; ++i) out << i << " 1e-9\n";
  }
  struct rlimit old {};
  ::getrlimit(RLIMIT_AS, &old);
  // Run in a child: the limit would also starve the test runner.
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit tight = {size_t{96} << 20, old.rlim_max};
    ::setrlimit(RLIMIT_AS, &tight);
    try {
      ReadMeasuredFile(path);
      ::_exit(2);
    } catch (const EInOutError& e) {
      ::_exit(e.Message() == path + ": not enough memory to read the file" ? 0 : 3);
    } catch (...) {
      ::_exit(4);
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // 2: it fitted after all (a machine with less overhead); still no crash.
  EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) << WEXITSTATUS(status);
}

}  // namespace
}  // namespace cv
