// Large files take the bulk reader for their long runs of rows, split between
// two threads; whatever the lines hold, the result must be the line reader's,
// down to the bits, the encoding and the line an error names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "measured/measured_data.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr int kRows = 60000;  // about 2.4 MB: several blocks, each split in two

// The model's V and C for row i, written in full so that they read back exactly.
double V(int i) {
  return -5 + i * (5.5 / kRows);
}
double C(int i) {
  return 1e-6 * std::sqrt(8.8454e-12 * 11.7 * 1.6e-19 * 1e22 / (0.8 - V(i)));
}

std::string Number(double x) {
  char b[32];
  std::snprintf(b, sizeof b, "%.17g", x);
  return b;
}

// A file of a names line and kRows rows; `edit` may change row i's line
// (without its end) or add lines before it.
std::string File(const std::string& names,
                 const std::function<void(int, std::string&)>& edit = nullptr,
                 const std::string& sep = "\t", const std::string& eol = "\n") {
  std::string text = names + eol;
  for (int i = 0; i < kRows; ++i) {
    std::string line = Number(V(i)) + sep + Number(C(i));
    if (edit) edit(i, line);
    text += line + eol;
  }
  return text;
}

// What a read gives, as text: each curve's facts and its values' bits, or the error.
std::string Outcome(const std::string& text, bool line_by_line) {
  ReadOptions options;
  options.line_by_line = line_by_line;
  std::string out;
  try {
    for (const MeasuredCurve& c : ParseMeasured(text, "big.tsv", options)) {
      out += c.Label() + " | " + c.encoding + " | " + c.layout + " | " +
             std::to_string(c.voltage.size()) + " | " + std::to_string(c.rows_dropped) + "\n";
      for (size_t i = 0; i < c.voltage.size(); ++i) {
        uint64_t v, cap;
        std::memcpy(&v, &c.voltage[i], 8);
        std::memcpy(&cap, &c.capacitance[i], 8);
        out += std::to_string(v) + " " + std::to_string(cap) + "\n";
      }
    }
  } catch (const EInOutError& e) {
    out = "error: " + e.Message();
  }
  return out;
}

// A frequency on every third row, another every 100 rows.
void EveryThirdFrequency(int i, std::string& line) {
  line += '\t';
  if (i % 3 == 0) line += std::to_string(1000 * (1 + i / 100));
}

struct Case {
  const char* name;
  std::string text;
  const char* expect;  // a part of the bulk read's outcome
};

TEST(BulkRows, ReadsAsTheLineReaderDoes) {
  const std::string names = "V [V]\tC [F]";
  const Case cases[] = {
      {"plain", File(names), "| ASCII | delimited | 60000 |"},
      {"CR LF ends", File(names, nullptr, "\t", "\r\n"), "| 60000 |"},
      {"blank and comment lines",
       File(names, [](int i, std::string& l) { l = (i % 997 == 5 ? "\n# note\n" : "") + l; }),
       "| 60000 |"},
      {"blanks around fields",
       File(names, [](int i, std::string& l) { l = i % 5 ? l : "  " + l + " \t"; }), "| 60000 |"},
      {"UTF-8 in an unread column",
       File(names + "\tnote",
            [](int i, std::string& l) { l += i == 30000 ? "\t\xC2\xB5m" : "\t-"; }),
       "| UTF-8 |"},
      {"ISO-8859-1 in an unread column",
       File(names + "\tnote", [](int i, std::string& l) { l += i == 30000 ? "\t\xB5m" : "\t-"; }),
       "| ISO-8859-1 |"},
      {"a lone CR ends a line",
       File(names, [](int i, std::string& l) { l += i == 40000 ? "\rjunk" : ""; }), "| 60000 |"},
      {"a bad number", File(names, [](int i, std::string& l) { l = i == 45000 ? "1\tx" : l; }),
       "error: big.tsv:45002: column 2: 'x' is not a number"},
      {"a missing field", File(names, [](int i, std::string& l) { l = i == 45000 ? "1.5" : l; }),
       "error: big.tsv:45002: column 2 is missing (the line has 1)"},
      {"a number past the double range",
       File(names, [](int i, std::string& l) { l = i == 45000 ? "1e999\t1" : l; }),
       "error: big.tsv:45002: column 1: '1e999' is beyond the double range"},
      {"a line over 1 MiB",
       File(names,
            [](int i, std::string& l) { l += i == 35000 ? "\t" + std::string(1 << 20, 'x') : ""; }),
       "error: big.tsv:35002: the line is longer than 1 MiB"},
      {"plus signs", File(names, [](int, std::string& l) { l.insert(0, 1, '+'); }), "| 60000 |"},
      {"quoted fields",
       File(names,
            [](int i, std::string& l) {
              if (i % 3 == 0)
                l = std::string(1, '"')
                        .append(Number(V(i)))
                        .append("\"\t\"")
                        .append(Number(C(i)))
                        .append(1, '"');
            }),
       "| 60000 |"},
      {"decimal commas",
       File(names,
            [](int, std::string& l) {
              for (char& ch : l) ch = ch == '.' ? ',' : ch;
            }),
       "| 60000 |"},
      // Two rows in three leave the frequency to the row above, also where a
      // block or a thread's share begins.
      {"a frequency carried down", File(names + "\tf [Hz]", EveryThirdFrequency),
       "2 kHz, up | ASCII | delimited |"},
      {"a frequency carried down, rows shifted",
       File("# one more line\n" + names + "\tf [Hz]", EveryThirdFrequency),
       "2 kHz, up | ASCII | delimited |"},
      {"a second table",
       File(names,
            [](int i, std::string& l) { l = (i == 30000 ? "Table 2\nV [mV]\tC [pF]\n" : "") + l; }),
       "| 30000 |"},
      {"blanks between fields", File("V C", nullptr, "   "), "| 60000 |"},
      {"commas between fields", File("V,C", nullptr, ","), "| 60000 |"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bulk = Outcome(c.text, false);
    EXPECT_NE(bulk.find(c.expect), std::string::npos) << bulk.substr(0, 200);
    EXPECT_TRUE(bulk == Outcome(c.text, true)) << "the two ways differ";
  }
}

TEST(BulkRows, GivesTheWrittenNumbersExactly) {
  const MeasuredCurve c = ParseMeasured(File("V [V]\tC [F]"), "big.tsv").front();
  ASSERT_EQ(c.voltage.size(), size_t{kRows});
  for (int i = 0; i < kRows; ++i) {
    ASSERT_EQ(c.voltage[i], V(i)) << i;
    ASSERT_EQ(c.capacitance[i], C(i)) << i;
  }
}

}  // namespace
}  // namespace cv
