/*
 * Runs the cvsweep command line inside the test process and checks its exit status, standard
 * output and standard error. Tests hand an argument list to RunCvsweep through the helper Cvsweep;
 * one test inspects the option table and usage texts directly. The subcommands need files, so
 * tests first write curves or spectra computed from known parameters, often the sweep's own CSV,
 * and then expect those parameters back. Status 0 means success, even with notices; 1 means that
 * data or a calculation failed; 2 means that the command line or a setting was refused.
 */
#include "cli/cvsweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <tuple>

#include "cli/command_line.h"
#include "scratch_folder.h"

namespace cv {
namespace {

// The two streams are kept apart so that a test can show that diagnostics stay out of the CSV or
// JSON on standard output.
struct Result {
  int status;
  std::string out, err;
};

// The arguments start after the program name. Each call has its own streams, so the outputs of two
// calls can be compared directly.
Result Cvsweep(std::vector<std::string> args) {
  std::ostringstream out, err;
  int status = RunCvsweep(args, out, err);
  return {status, out.str(), err.str()};
}

// A closing line break adds no empty entry and an empty text gives no lines, so the size is the
// number of printed lines: "a\nb\n" gives 2.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Cvsweep, DefaultCsv) {
  Result r = Cvsweep({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  auto lines = Lines(r.out);
  // The header and 101 points, from -5 V in steps of 0.1 V. Later lines are indexed up to 101, so
  // a shorter output has to end the test here.
  ASSERT_EQ(lines.size(), 102u);
  EXPECT_EQ(lines[0], "V,C,InvC2");
  EXPECT_EQ(lines[1], "-5,2.1719914057534082e-13,2.1197458566034324e+25");
  // The voltages carry the rounding of repeated addition: the middle one misses 0 by about 1e-15.
  // Working it out as -5 + 50 * 0.1 would give exactly 0 and fail this line.
  EXPECT_EQ(lines[51], "-1.0269562977782698e-15,2.6601353349030945e-13,1.4131639044022884e+25");
  EXPECT_EQ(lines[101], "4.999999999999997,3.761999468367851e-13,7.065819522011445e+24");
  // Leaving out all four numbers must give byte for byte the same output as typing the defaults.
  EXPECT_EQ(Cvsweep({"1e17", "10", "10", "1e-6"}).out, r.out);
}

TEST(Cvsweep, CsvFaultsAndNotices) {
  // A fault ends the sweep but keeps what was already computed. With an area of 1e-200, C is about
  // 2.2e-207 and 1/C² would be about 2e413, beyond double, so the row has its V and C and an empty
  // last field. With K = 0 and a negative area, C is -0 and 1/C² divides by zero. "-1e17" is read
  // as a number although it begins with a dash.
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out;  // rows after the header
    std::string err;
  } cases[] = {
      {"1/C^2 faults: empty last field",
       {"1e17", "10", "10", "1e-200"},
       1,
       {"-5,2.171991405753408e-207,"},
       "error: 浮動小数点数のオーバーフロー.\n"},
      {"negative positional N",
       {"-1e17", "10", "10", "1e-6"},
       0,
       {},
       "notice: 虚数になるので無理\n"},
      {"K = 0 with negative area",
       {"0", "10", "10", "-1e-6"},
       1,
       {"-5,-0,"},
       "error: 0 による浮動小数点数除算.\n"},
      {"unreadable",
       {"--", "1e17", "x", "10", "1e-6"},
       1,
       {},
       "error: 'x' は浮動小数点数ではありません.\n"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Result r = Cvsweep(t.args);
    EXPECT_EQ(r.status, t.status);
    auto lines = Lines(r.out);
    // An empty output must stop here, because the next lines read the first entry and step one
    // past begin().
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "V,C,InvC2");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), t.out);
    EXPECT_EQ(r.err, t.err);
  }
}

TEST(Cvsweep, VbiZeroPrintsRowsThenNotices) {
  Result r = Cvsweep({"1e17", "10", "0", "1e-6"});
  EXPECT_EQ(r.status, 0);
  // With Vbi = 0 the sweep's 101 points split at V = 0. The 51 up to the middle one give rows,
  // since that voltage is about -1e-15 and still below Vbi; the 50 above it each give a notice.
  // The header makes 52 lines.
  EXPECT_EQ(Lines(r.out).size(), 52u);
  auto notices = Lines(r.err);
  ASSERT_EQ(notices.size(), 50u);
  EXPECT_EQ(notices[0], "notice: 無理");
}

TEST(Cvsweep, Usage) {
  // A wrong count of numbers or an unknown option is a usage error, status 2. A lone dash, or
  // "--json" behind "--", is taken as the text of a number instead, so it gets as far as the
  // conversion and fails there with status 1.
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"three numbers", {"1", "2", "3"}, 2},
      {"five numbers", {"1", "2", "3", "4", "5"}, 2},
      {"unknown long option", {"--csv"}, 2},
      {"unknown short option", {"-x", "1", "2", "3", "4"}, 2},
      {"help", {"--help"}, 0},
      {"version", {"--version"}, 0},
      {"lone dash is a number text", {"-", "10", "10", "1e-6"}, 1},
      {"option-like text after --", {"--", "--json", "10", "10", "1e-6"}, 1},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Result r = Cvsweep(t.args);
    EXPECT_EQ(r.status, t.status);
    // Only refused calls print the usage on standard error; the conversion failures in the table
    // report the bad text, and --help writes to standard output.
    if (t.status == 2) {
      EXPECT_NE(r.err.find("usage: cvsweep"), std::string::npos);
    }
  }
  EXPECT_NE(Cvsweep({"--help"}).out.find("usage: cvsweep"), std::string::npos);
  // rfind with start position 0 can match only at the beginning, so a result of 0 means "starts
  // with". The tests below use the same form for messages and rows.
  EXPECT_EQ(Cvsweep({"--version"}).out.rfind("cvsweep ", 0), 0u);
}

// The one table: each row carries the setter its type needs and no other, its
// name is its own, each subcommand names rows only, and each usage lists every
// flag its subcommand takes (with the value word) and no other.
TEST(SettingsTable, RowsHaveTheirSettersAndEachUsageListsWhatItsCommandTakes) {
  for (const Option& o : AnalysisOptions()) {
    SCOPED_TRACE(std::string(o.name));
    EXPECT_EQ(o.number != nullptr, o.type == OptionType::Number);
    EXPECT_EQ(o.flag != nullptr, o.type == OptionType::Flag);
    // The temperature is a number or the word "file".
    EXPECT_EQ(o.text != nullptr, o.type == OptionType::Text || o.name == "temperature");
    // The address is compared, not the name: if two rows shared a name, the lookup would return
    // the same row for both and one of them would fail here.
    EXPECT_EQ(FindOption(o.name), &o);
    // The spelling on the command line, less its two dashes, must lead to the same row as the name
    // does.
    EXPECT_EQ(FindOption(FlagOf(o).substr(2)), &o);
  }
  const std::string all = FitUsage();
  // The part from "READING:" to the end is printed once for all subcommands, so it is cut out here
  // and added below to the usage of each command that reads files that way.
  const std::string reading = all.substr(all.find("READING:"));
  for (const Command& c : AnalysisCommands()) {
    for (std::string_view name : c.settings) EXPECT_NE(FindOption(name), nullptr) << name;
    // This is what one subcommand documents in total: its own lines plus the shared part if it
    // applies. Searching the full usage instead would find flags that belong to other subcommands.
    const std::string usage = CommandUsage(c, "") + (c.reading ? reading : "");
    EXPECT_NE(all.find(CommandUsage(c, "       ")), std::string::npos) << c.name;
    for (const Option& o : AnalysisOptions()) {
      // The closing bracket or the value word is part of the search text, so a flag is not found
      // merely because a longer flag begins with the same letters.
      const std::string word =
          FlagOf(o) + (o.type == OptionType::Flag ? "]" : " " + std::string(o.value));
      // The comparison works both ways: a flag the command takes but doesn't list fails, and so
      // does one it lists but doesn't take.
      EXPECT_EQ(usage.find(word) != std::string::npos, Takes(c, o)) << c.name << ": " << word;
    }
  }
}

TEST(Cvsweep, JsonDefault) {
  Result r = Cvsweep({"--json"});
  EXPECT_EQ(r.status, 0);
  auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["inputs"], nlohmann::json::parse("[1e17, 10, 10, 1e-6]"));
  // The size is asserted before indexing, because operator[] on a non-const JSON array adds null
  // entries when the index is past its end.
  ASSERT_EQ(doc["capacitance"].size(), 101u);
  ASSERT_EQ(doc["inverse_square"].size(), 101u);
  EXPECT_EQ(doc["capacitance"][0][0].get<double>(), -5.0);
  // Exact equality holds only if the number is printed with enough digits to read back as the same
  // double.
  EXPECT_EQ(doc["capacitance"][0][1].get<double>(), 2.1719914057534082e-13);
  EXPECT_EQ(doc["inverse_square"][100][1].get<double>(), 7.065819522011445e+24);
  // A clean run still has both keys: an empty list of notices and a null error, so a reader need
  // not test for their presence.
  EXPECT_EQ(doc["notices"], nlohmann::json::array());
  EXPECT_TRUE(doc["error"].is_null());
  // The keys stand in the documented order.
  EXPECT_EQ(r.out.find("{\"inputs\":"), 0u);
  EXPECT_LT(r.out.find("\"capacitance\":"), r.out.find("\"inverse_square\":"));
  EXPECT_LT(r.out.find("\"notices\":"), r.out.find("\"error\":null}"));
}

TEST(Cvsweep, JsonErrorsKeepOnlyStoredInputs) {
  // The inputs are converted in order and listed up to the first failure, so a bad third number
  // leaves 2 and a bad first one leaves 0. A fault in the sweep comes after the conversion and
  // keeps all 4: with Vbi = -5 the first voltage, -5, already makes Vbi - V zero.
  struct {
    const char* name;
    std::vector<std::string> args;
    size_t inputs;
    const char* error_class;
    const char* message;
  } cases[] = {
      {"third box unreadable",
       {"--json", "1e17", "10", "abc", "1e-6"},
       2,
       "EConvertError",
       "'abc' は浮動小数点数ではありません"},
      {"first box beyond double",
       {"--json", "1e400", "10", "10", "1e-6"},
       0,
       "EOverflow",
       "浮動小数点数のオーバーフロー"},
      {"sweep divides by zero",
       {"--json", "1e17", "10", "-5", "1e-6"},
       4,
       "EZeroDivide",
       "0 による浮動小数点数除算"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Result r = Cvsweep(t.args);
    EXPECT_EQ(r.status, 1);
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["inputs"].size(), t.inputs);
    EXPECT_EQ(doc["error"]["class"], t.error_class);
    // The JSON message has no final full stop, unlike the "error:" line of the CSV mode.
    EXPECT_EQ(doc["error"]["message"], t.message);
  }
}

TEST(Cvsweep, JsonIsValidWhateverWasTyped) {
  // A quote, a backslash and a control byte need JSON escapes, while 0xff and a lone 0xc3 are not
  // UTF-8 at all. After parsing, the first three come back as typed and the last two each become
  // U+FFFD, the bytes EF BF BD.
  const std::string nasty = "\"\\\x01\xff\xc3";
  Result r = Cvsweep({"--json", nasty, "10", "10", "1e-6"});
  EXPECT_EQ(r.status, 1);
  auto doc = nlohmann::json::parse(r.out);  // throws on invalid JSON or UTF-8
  EXPECT_EQ(doc["error"]["message"],
            "'\"\\\x01\xef\xbf\xbd\xef\xbf\xbd' は浮動小数点数ではありません");
}

TEST(Cvsweep, JsonNoticesAndSignedZero) {
  Result r = Cvsweep({"--json", "0", "10", "10", "-1e-6"});
  auto doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["capacitance"].size(), 1u);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived printing and
  // parsing.
  EXPECT_TRUE(std::signbit(doc["capacitance"][0][1].get<double>()));
  r = Cvsweep({"--json", "1e17", "10", "4.95", "1e-6"});
  doc = nlohmann::json::parse(r.out);
  // A Vbi of 4.95 lies between the last two voltages, about 4.9 and 5.0, so 100 points are
  // computed and the last one gives the single notice.
  EXPECT_EQ(doc["capacitance"].size(), 100u);
  EXPECT_EQ(doc["notices"], nlohmann::json::parse(R"(["無理"])"));
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

// Writes `text` to a fresh file and returns its path.
std::string Fixture(const std::string& name, const std::string& text) {
  // The name is used as it is, so two tests that write the same name share one file and the later
  // text replaces the earlier.
  const std::string path = ::testing::TempDir() + name;
  // Binary mode keeps the line breaks and control bytes as given. The stream is a temporary that
  // closes at the end of the statement, so the text is on disk before the path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(CvsweepFit, ItsOwnOutputFitsBackToItsInputs) {
  const std::string path = Fixture("sweep.csv", Cvsweep({}).out);
  // The permittivity and area are those of the default sweep. The fit needs them to turn a slope
  // into N; with other values it would not return 1e17.
  Result r =
      Cvsweep({"fit", "--json", "--epsr", "10", "--area", "1e-6", "--temperature", "300", path});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["file"], path);
  EXPECT_EQ(j["points_used"], 101);
  // The generated 1/C² is a straight line in V up to rounding, which allows a relative tolerance
  // of 1e-12 on N.
  EXPECT_NEAR(j["N"].get<double>(), 1e17, 1e17 * 1e-12);
  EXPECT_NEAR(j["Vbi"].get<double>(), 10, 1e-12);
  // Without --codata the fit uses the constants of the sweep's own model, and the round trip
  // depends on the two agreeing.
  EXPECT_EQ(j["constants"], "model");
  // nlohmann::json sorts its keys; the order printed is checked on the text.
  EXPECT_EQ(r.out.find("{\"file\""), 0u);
  EXPECT_LT(r.out.find("\"Vbi_stderr\""), r.out.find("\"r2\""));
  EXPECT_TRUE(j.contains("Vbi_corrected"));
}

TEST(CvsweepFit, ABadFileFailsAloneAndTheOthersGoOn) {
  const std::string good = Fixture("good.csv", Cvsweep({}).out);
  // The third line, counting the header, holds "x" in its second column; the expected message
  // names both positions.
  const std::string bad = Fixture("bad.txt", "V C\n1 2\n2 x\n");
  Result r = Cvsweep({"fit", "--epsr", "10", "--area", "1e-6", bad, good, "--codata"});
  // One bad file sets the status to 1, yet the good file after it still gets its row.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cvsweep: " + bad + ":3: column 2: 'x' is not a number\n");
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[0].rfind(
          "file,curve,layout,frequency [Hz],direction,block,c_from,circuit,ceff,scale,points_used",
          0),
      0u);
  // Fields the file says nothing about, such as frequency and circuit, stay empty but keep their
  // commas, so the columns line up for every file.
  EXPECT_EQ(lines[1].rfind(good + ",1,delimited,,up,,C,,,,101,0,-5,4.999999999999997,", 0), 0u);
  EXPECT_NE(lines[1].find(",CODATA 2018"), std::string::npos);
}

TEST(CvsweepFit, UsageAndRefusals) {
  const std::string good = Fixture("good2.csv", Cvsweep({}).out);
  const std::string noarea = Fixture("noarea.csv", "V,C\n-1,3e-12\n0,2e-12\n1,1e-12\n");
  // Settings that are wrong in themselves are refused with status 2. Those that fail only against
  // a particular file give 1: a window starting at 6 V lies above this sweep's last voltage, and a
  // file without a stated frequency can't be selected by one. An area of 1e-170 passes the check
  // for > 0, but its square, 1e-340, is too small for a double, as the square of 1e200 is too
  // large.
  struct {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  } cases[] = {
      {{"fit", good}, 2, "cvsweep: --epsr is needed"},
      {{"fit", "--epsr", "x", good}, 2, "cvsweep: --epsr takes a number, not 'x'"},
      {{"fit", "--epsr", "10"}, 2, "cvsweep: no file given"},
      {{"fit", "--bogus", good}, 2, "cvsweep: unknown option '--bogus'"},
      {{"profile", "--epsr", "10", "--smooth", "4", good},
       2,
       "cvsweep: --smooth: the smoothing takes an odd"},
      {{"fit", "--epsr", "10", noarea}, 1, "cvsweep: "},
      {{"fit", "--epsr", "10", "--area", "1", "--from", "6", good}, 1, "cvsweep: "},
      // Settings that select or scale nothing, or that no junction has.
      {{"fit", "--epsr", "10", "--area", "1e-6", "--frequency", "1e6", good}, 1, "cvsweep: "},
      {{"fit", "--epsr", "10", "--temperature", "-300", good},
       2,
       "cvsweep: --temperature: the temperature must be a number of kelvins above 0"},
      {{"fit", "--epsr", "10", "--temperature", "0", good}, 2, "cvsweep: --temperature: "},
      {{"fit", "--epsr", "10", "--area", "0", good},
       2,
       "cvsweep: --area: the junction area must be a number > 0 (m²), not 0"},
      {{"fit", "--epsr", "-1", good}, 2, "cvsweep: --epsr: the relative permittivity"},
      {{"fit", "--epsr", "10", "--area", "1e-170", good}, 1, "cvsweep: "},
      {{"fit", "--epsr", "10", "--area", "1e200", good}, 1, "cvsweep: "},
      {{"fit", "--epsr", "10", "--from", "1", "--to", "0", good},
       2,
       "cvsweep: --from/--to: the fit window's start (1 V) must lie below its end (0 V)"},
      {{"curves", "--direction", "sideways", good},
       2,
       "cvsweep: --direction: the direction is up, down or any, not 'sideways'"},
      {{"curves", "--frequency", "-5", good}, 2, "cvsweep: --frequency: the frequency must"},
      {{"curves", "--ph", "7", good}, 2, "cvsweep: --ph: the pH needs the reference electrode"},
      {{"curves", "--reference", "Ag/AgCl 0.3 M", good},
       2,
       "cvsweep: --reference: unknown reference electrode 'Ag/AgCl 0.3 M'"},
  };
  for (const auto& c : cases) {
    Result r = Cvsweep(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
  }
  // The table gives just "cvsweep: " for failures tied to a file, so the reason itself is looked
  // for here and in the two checks below.
  EXPECT_NE(Cvsweep({"fit", "--epsr", "10", noarea}).err.find("no junction area"),
            std::string::npos);
  EXPECT_NE(Cvsweep({"fit", "--epsr", "10", "--area", "1e-6", "--frequency", "1e6", good})
                .err.find("states no measuring frequency"),
            std::string::npos);
  EXPECT_NE(Cvsweep({"fit", "--epsr", "10", "--area", "1e-170", good}).err.find("beyond the range"),
            std::string::npos);
}

TEST(CvsweepCurves, ControlBytesInFileNamesAreEscaped) {
  // The name holds an escape sequence and a line break, which would otherwise act on a terminal or
  // split a CSV row in two.
  const std::string odd = Fixture("odd\x1b[2J\n.csv", Cvsweep({}).out);
  const std::string shown = odd.substr(0, odd.find("odd")) + "odd\\x1b[2J\\x0a.csv";
  Result curves = Cvsweep({"curves", odd});
  EXPECT_EQ(curves.out.rfind(shown + ": delimited", 0), 0u) << curves.out;
  Result fit = Cvsweep({"fit", "--epsr", "10", "--area", "1e-6", odd});
  EXPECT_EQ(Lines(fit.out)[1].rfind(shown + ",1,", 0), 0u) << fit.out;
  // The extra byte makes a name that was not created, so the system's error message goes through
  // the same escaping.
  Result missing = Cvsweep({"curves", odd + "\x07"});
  EXPECT_EQ(missing.err, "cvsweep: " + shown + "\\x07: No such file or directory\n");
  for (const Result& r : {curves, fit, missing})
    for (char c : r.out + r.err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
}

TEST(CvsweepProfile, FlatAtTheModelsDoping) {
  // The sweep takes N, permittivity, Vbi and area in that order, so the profile below must be
  // given 11.7 and 1e-8 again to find 2e22.
  const std::string path = Fixture("p.csv", Cvsweep({"2e22", "11.7", "20", "1e-8"}).out);
  Result r = Cvsweep({"profile", "--epsr", "11.7", "--area", "1e-8", path});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 100u);  // 99 interior points and the header
  EXPECT_EQ(lines[0], "V [V],C [F],W [m],N [m^-3]");
  for (size_t i = 1; i < lines.size(); ++i) {
    // N is the last field, hence the search for the last comma.
    const double n = std::stod(lines[i].substr(lines[i].rfind(',') + 1));
    // Doping is uniform in the model, so each depth must give the same N. Local slopes use few
    // neighbouring points and magnify rounding, so the tolerance is wider than for a fit over the
    // whole sweep.
    EXPECT_NEAR(n, 2e22, 2e22 * 1e-9) << lines[i];
  }
  // A window of 5 points loses two at each end where the default loses one: 101 - 4 = 97 rows, and
  // the header makes 98.
  EXPECT_EQ(
      Lines(Cvsweep({"profile", "--epsr", "11.7", "--area", "1e-8", "--smooth", "5", path}).out)
          .size(),
      98u);
}

TEST(CvsweepFit, ResultsInExponentFormAndTheCorrectionBySlope) {
  // A rising 1/C² (reverse bias positive): V0 - kT/q; N in exponent form.
  std::string rising = "V [V],C [pF]\n";
  for (int i = 0; i <= 20; ++i) {
    const double v = 0.25 * i;
    // 1/C² is 0.01 (V + 0.6) per pF², a rising line that reaches zero at -0.6 V, the intercept
    // expected below. to_string keeps six decimals, so the fit is compared to 1e-4 only.
    rising += std::to_string(v) + "," + std::to_string(1 / std::sqrt(1e-2 * (v + 0.6))) + "\n";
  }
  const std::string path = Fixture("rising.csv", rising);
  Result r = Cvsweep({"fit", "--epsr", "11.7", "--area", "1e-6", "--temperature", "300", path});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto row = Lines(r.out)[1];
  const std::string n = row.substr(0, row.find(",", row.find(",up,,C,") + 1));
  EXPECT_NE(row.find("e+"), std::string::npos) << row;
  Result j =
      Cvsweep({"fit", "--json", "--epsr", "11.7", "--area", "1e-6", "--temperature", "300", path});
  const auto doc = nlohmann::json::parse(j.out);
  EXPECT_GT(doc["slope"].get<double>(), 0);
  EXPECT_NEAR(doc["Vbi"].get<double>(), -0.6, 1e-4);
  // kT/q at 300 K with the model's charge of 1.6e-19 C, about 0.02589 V. The next line takes it
  // off because the slope is positive.
  const double thermal = 1.380649e-23 * 300 / 1.6e-19;
  EXPECT_EQ(doc["Vbi_corrected"].get<double>(), doc["Vbi"].get<double>() - thermal);
  EXPECT_NE(j.out.find("\"N\":"), std::string::npos);
  // The raw text is examined, since a parsed number no longer shows how it was written.
  const std::string n_text = j.out.substr(j.out.find("\"N\":") + 4, 30);
  EXPECT_NE(n_text.find("e+"), std::string::npos) << n_text;
}

TEST(CvsweepCurves, SaysWhatWasReadAndProfilePicksOneCurve) {
  // Seven rows go from -2 V up to 1 V and back. The turning point at 1 V belongs to both
  // directions, so each curve has 4 points.
  const std::string both = Fixture(
      "updown.txt", "Bias (V)\tCp (pF)\n-2\t10\n-1\t11\n0\t12.5\n1\t15\n0\t12.5\n-1\t11\n-2\t10\n");
  Result r = Cvsweep({"curves", both});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, both +
                       ": delimited, ASCII, 2 curves\n"
                       "  1: up; 4 points from -2 to 1 V; C as Cp from Bias [V], Cp [pF]\n"
                       "  2: down; 4 points from -2 to 1 V; C as Cp from Bias [V], Cp [pF]\n");
  Result p = Cvsweep({"profile", "--epsr", "11.7", "--area", "1e-6", both});
  // A profile belongs to a single curve, so a file with two is an error until a setting picks one.
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err.rfind("cvsweep: " + both + " holds 2 curves; pick one with", 0), 0u) << p.err;
  Result down =
      Cvsweep({"profile", "--epsr", "11.7", "--area", "1e-6", "--direction", "down", both});
  EXPECT_EQ(down.status, 0) << down.err;
  // Four points in the chosen curve leave two with a neighbour on each side.
  EXPECT_EQ(Lines(down.out).size(), 3u);  // the header and two interior points
  Result json = Cvsweep({"curves", "--json", both});
  // JSON output has one object per line, one for each curve, so a line is parsed alone and not the
  // whole text.
  const auto first = nlohmann::json::parse(Lines(json.out)[0]);
  EXPECT_EQ(first["direction"], "up");
  EXPECT_EQ(first["frequency"], nullptr);
  EXPECT_EQ(first["c_from"], "Cp");
}

TEST(CvsweepFolders, TakenWhereverFilesAreAndTheirFilesWithoutDataPassedOver) {
  // One folder gets a capacitance sweep, one gets impedance spectra, and the third only files
  // without data. All three also get a licence and a hidden file, so each command meets both.
  test::Folder cv, spectra, none;
  const std::string sweep = cv.Write("sweep.csv", Cvsweep({}).out);
  for (test::Folder* f : {&cv, &spectra, &none}) {
    f->Write("LICENSE", "Permission is hereby granted, free of charge, to any person\n");
    f->Write("._E01.txt", "\x00\x05\x16\x07 resource fork");  // hidden: never read
  }
  // Spectra of a series RC at five potentials, one file each.
  for (int k = 0; k < 5; ++k) {
    // The capacitance follows 1/C² proportional to 1 - E, from -1 V to 0 V. Together the five
    // files therefore hold one straight line at any of their frequencies.
    const double e = -1 + 0.25 * k, c = 1e-10 / std::sqrt(1.0 - e);
    std::string text = "Frequency (Hz)\tZ' (Ohm)\t-Z'' (Ohm)\tE (V)\n";
    for (double f : {1e3, 1e4, 1e5})
      text += std::to_string(f) + "\t10\t" + std::to_string(1 / (2 * M_PI * f * c)) + "\t" +
              std::to_string(e) + "\n";
    spectra.Write("E0" + std::to_string(k) + ".txt", text);
  }
  const std::string fit = "fit", epsr = "--epsr", area = "--area";
  // The line counts follow from the contents: "curves" prints a line for the file and one for its
  // curve, "profile" a header and 99 points, "spectra" one object per file. With --combine, the
  // five spectra at 1000 Hz become one curve and so one result.
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    size_t out_lines;
  } cases[] = {
      {"curves", {"curves", cv.Path()}, 0, 2},
      {"fit", {fit, epsr, "10", area, "1e-6", "--json", cv.Path()}, 0, 1},
      {"profile", {"profile", epsr, "10", area, "1e-6", cv.Path()}, 0, 100},
      {"fit --combine",
       {fit, epsr, "10", area, "1e-6", "--json", "--combine", "--frequency", "1000",
        spectra.Path()},
       0,
       1},
      {"spectra", {"spectra", "--json", spectra.Path()}, 0, 5},
      {"a folder without data", {"curves", none.Path()}, 1, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const Result r = Cvsweep(t.args);
    EXPECT_EQ(r.status, t.status) << r.err;
    EXPECT_EQ(Lines(r.out).size(), t.out_lines) << r.out;
    EXPECT_EQ(r.err.find("._E01"), std::string::npos) << r.err;
    // In each row the folder is the last argument.
    const std::string& folder = t.args.back();
    // Passing a file over is reported even when the run succeeds; the hidden file must not be
    // mentioned at all.
    EXPECT_NE(r.err.find("cvsweep: passed over " + folder + "/LICENSE: "), std::string::npos)
        << r.err;
    if (t.status) {
      EXPECT_NE(r.err.find(folder + ": no file in the folder holds"), std::string::npos);
    }
  }
  // A file named on its own is no folder's: its fault is an error.
  const Result named = Cvsweep({"curves", sweep, cv.Path() + "/LICENSE"});
  EXPECT_EQ(named.status, 1);
  // The whole of standard error is compared, so the good file named beside it adds nothing and the
  // licence is not reported as passed over.
  EXPECT_EQ(named.err, "cvsweep: " + cv.Path() + "/LICENSE: no rows of numbers\n");
}

TEST(CvsweepFit, ElectrodePotentialsOnTheRheScale) {
  std::string text = "E (V),C (uF)\n";
  for (int i = 0; i <= 10; ++i) {
    const double e = -0.4 + 0.1 * i;
    // 1/C² is 100 (E + 0.5) per µF², so the line reaches zero at -0.5 V on the electrode's own
    // scale.
    text += std::to_string(e) + "," + std::to_string(1 / std::sqrt(1e2 * (e + 0.5))) + "\n";
  }
  const std::string path = Fixture("electrode.csv", text);
  Result plain = Cvsweep({"fit", "--json", "--epsr", "30", "--area", "1e-4", path});
  Result rhe = Cvsweep({"fit", "--json", "--epsr", "30", "--area", "1e-4", "--reference", "Ag/AgCl",
                        "--ph", "13", "--codata", path});
  ASSERT_EQ(rhe.status, 0) << rhe.err;
  const auto a = nlohmann::json::parse(plain.out), b = nlohmann::json::parse(rhe.out);
  EXPECT_EQ(b["scale"], "RHE");
  // The reference electrode adds 0.197 V and the pH adds ln(10) kT/q, about 0.0592 V at 298.15 K,
  // for each of 13 units: about 0.966 V in all.
  const double shift = 0.197 + std::log(10.0) * 1.380649e-23 * 298.15 / 1.602176634e-19 * 13;
  // Only the difference is checked. Moving each potential by the same amount moves the intercept
  // by that amount, and --codata, given to one run only, supplies the charge used in the shift.
  EXPECT_NEAR(b["Vbi"].get<double>() - a["Vbi"].get<double>(), shift, 1e-12);
  // A reference no file can use is refused before any file is read.
  const Result pt = Cvsweep({"fit", "--epsr", "30", "--reference", "Pt wire", path});
  EXPECT_EQ(pt.status, 2);
  EXPECT_EQ(pt.err.rfind("cvsweep: --reference: unknown reference electrode 'Pt wire'", 0), 0u);
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

// A trap's C-f file at `t` K: f0 = 1 kHz at 200 K and 10 kHz at 250 K.
std::string TrapFile(double t) {
  const double f0 = t == 200 ? 1e3 : 1e4;
  std::string text = "Temperature [K]: " + std::to_string(t) + "\nFrequency [Hz]\tCp [nF]\tG [S]\n";
  for (int i = 0; i < 40; ++i) {
    // The 40 frequencies are evenly spaced on a log scale from 10 Hz to 1 MHz, which keeps both
    // values of f0 well inside the band. u is the frequency relative to f0.
    const double f = 10 * std::pow(10.0, 5.0 * i / 39), u = f / f0;
    char row[96];
    // The capacitance falls from 1.3 to 1 nF, halfway at u = 1, where G/ω peaks. The step is 0.3
    // in the nF column but 0.3e-9 in the conductance, which is in siemens.
    std::snprintf(row, sizeof row, "%.9g\t%.9g\t%.9g\n", f, 1 + 0.3 / (1 + u * u),
                  2 * M_PI * f * 0.3e-9 * u / (1 + u * u));
    text += row;
  }
  // The temperature is part of the name, so the two files of a test stay apart.
  return Fixture("trap_" + std::to_string(static_cast<int>(t)) + "K.txt", text);
}

TEST(CvsweepAdmittance, JsonLinesOfEachKind) {
  const std::string a = TrapFile(200), b = TrapFile(250);
  Result r = Cvsweep(
      {"admittance", "--json", "--dos", "--vbi", "0.6", "--epsr", "13.6", "--area", "1e-5", a, b});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  // Two inflections, one per file, then one Arrhenius line and two densities of states. The
  // indexes below rely on this order.
  ASSERT_EQ(lines.size(), 5u);
  const auto first = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(first["kind"], "inflection");
  EXPECT_EQ(first["file"], a);
  EXPECT_EQ(first["T"], 200);
  EXPECT_EQ(first["method"], "fit");
  EXPECT_EQ(first["in_window"], true);
  EXPECT_NEAR(first["f0"].get<double>(), 1e3, 1e-3);
  EXPECT_NEAR(first["dC"].get<double>(), 0.3e-9, 1e-15);
  // From 200 K to 250 K f0 grows tenfold, and dividing by T² leaves 10 × 0.64 = 6.4. With ln 6.4 =
  // 1.856 and a difference in 1/T of 0.001, Ea is about 0.16 eV.
  const auto line = nlohmann::json::parse(lines[2]);
  EXPECT_EQ(line["kind"], "arrhenius");
  // ln(ω0/T²) through two points: Ea = k ln(10 (200/250)²)/(1/200 - 1/250).
  EXPECT_NEAR(line["Ea"].get<double>(), 8.617333262e-5 * std::log(6.4) / (1.0 / 200 - 1.0 / 250),
              1e-7);
  EXPECT_EQ(line["points_used"], 2);
  EXPECT_EQ(line["t2"], true);
  for (const char* key : {"Ea_stderr", "xi", "sigma", "mstar", "temperatures"})
    EXPECT_TRUE(line.contains(key)) << key;
  const auto dos = nlohmann::json::parse(lines[3]);
  EXPECT_EQ(dos["kind"], "dos");
  EXPECT_EQ(dos["E"].size(), 40u);
  EXPECT_EQ(dos["Nt"].size(), 40u);
  // CSV by default, the Arrhenius result on standard error.
  r = Cvsweep({"admittance", a, b});
  // The header and one inflection row per file; the Arrhenius line must not appear among the CSV
  // rows.
  EXPECT_EQ(Lines(r.out).size(), 3u);
  EXPECT_EQ(r.err.rfind("Arrhenius (ln ω0/T²) over 2 curves, 200–250 K: Ea = ", 0), 0u) << r.err;
}

TEST(CvsweepAdmittance, UsageAndRefusals) {
  const std::string a = TrapFile(200);
  // Options that need each other are checked in both directions: --dos without --vbi and --epsr is
  // refused, and so is --vbi without --dos. --frequency exists for other subcommands but is
  // unknown to this one. A single temperature is a failure of the data, status 1, as no line can
  // be drawn through one point.
  struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"admittance"}, 2, "no file given"},
      {{"admittance", "--dos", a}, 2, "--dos needs --vbi and --epsr"},
      {{"admittance", "--vbi", "0.5", a}, 2, "--vbi, --epsr and --area go with --dos"},
      {{"admittance", "--mstar", "0", a},
       2,
       "--mstar: the effective mass m*/m0 must be a number > 0, not 0"},
      {{"admittance", "--model", "cs", a},
       2,
       "--model: the model is one of series,parallel, not 'cs'"},
      {{"admittance", "--frequency", "1", a}, 2, "unknown option '--frequency'"},
      {{"admittance", "--rs", "-5", a},
       2,
       "--rs: the series resistance must be a number >= 0 (ohms), not -5"},
      // The curves left out, one a line: real line breaks, never \x0a.
      {{"admittance", a}, 1, "fewer than 2 usable temperatures (1); left out:\n  "},
      {{"admittance", a, "/nonexistent.txt"}, 1, "/nonexistent.txt: No such file"},
  };
  for (const auto& t : cases) {
    const Result r = Cvsweep(t.args);
    EXPECT_EQ(r.status, t.status) << t.says;
    EXPECT_NE(r.err.find(t.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\\x0a"), std::string::npos) << r.err;
  }
}

TEST(CvsweepSpectra, FoldersAndTextRoundedWhereJsonKeepsEveryDigit) {
  test::Folder folder;
  // The rows run from high to low frequency, while the range is printed from low to high. The long
  // fractions are there to show the rounding: text keeps six significant digits, so
  // 1.0000638961791992 becomes 1.00006.
  folder.Write("a.txt",
               "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n"
               "1000.3201904296875\t12\t30\t0.2498881181603984\n"
               "1.0000638961791992\t900\t400\t0.2498881181603984\n");
  folder.Write("LICENSE", "Permission is hereby granted, free of charge.\n");
  const Result text = Cvsweep({"spectra", folder.Path()});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("1: E = 0.249888 V (mean of the potential); 2 points from 1.00006 to "
                          "1000.32 Hz"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.err.rfind("cvsweep: passed over " + folder.Path() + "/LICENSE", 0), 0u)
      << text.err;
  const Result json = Cvsweep({"spectra", "--json", folder.Path() + "/a.txt"});
  // at() throws when nothing was printed, which fails the test, where operator[] on an empty
  // vector would be undefined.
  const auto line = nlohmann::json::parse(Lines(json.out).at(0));
  EXPECT_EQ(line["f_min"].get<double>(), 1.0000638961791992);
  EXPECT_EQ(line["f_max"].get<double>(), 1000.3201904296875);
  EXPECT_EQ(line["E"].get<double>(), 0.2498881181603984);
  // A folder of nothing readable is an error, as a file would be.
  test::Folder empty;
  empty.Write("README", "notes\n");
  const Result none = Cvsweep({"spectra", empty.Path()});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find(empty.Path() + ": no file in the folder holds a spectrum"),
            std::string::npos)
      << none.err;
}

// Two RC elements, 10 Ω + 50 Ω ‖ τ 1 ms + 30 Ω ‖ τ 100 ms, at `points`
// frequencies from 100 kHz down over 7 decades, with 0.1 % noise, as an
// EC-Lab text table.
std::string RcPairFile(const std::string& name, int points) {
  // A fixed seed repeats the noise on each run, so the peaks found don't vary from run to run.
  std::mt19937_64 random(3);
  std::normal_distribution<double> normal;
  std::string text = "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
  for (int k = 0; k < points; ++k) {
    // k = 0 gives 100 kHz and the last point 0.01 Hz. The division by points - 1 needs at least
    // two points; 71 points make ten per decade.
    const double f = 1e5 * std::pow(10.0, -7.0 * k / (points - 1)), w = 2 * M_PI * f;
    const std::complex<double> z =
        10.0 + 50.0 / std::complex<double>(1, w * 1e-3) + 30.0 / std::complex<double>(1, w * 1e-1);
    char row[128];
    // The noise is scaled by |Z| in both parts, so it stays at 0.1 % as the impedance changes. The
    // imaginary part is negated because the column is -Im(Z), which is positive for these
    // capacitive elements.
    std::snprintf(row, sizeof row, "%.12g\t%.12g\t%.12g\t0.5\n", f,
                  z.real() + 1e-3 * std::abs(z) * normal(random),
                  -z.imag() + 1e-3 * std::abs(z) * normal(random));
    text += row;
  }
  return Fixture(name, text);
}

TEST(CvsweepDrt, PeaksAsJsonGammaAndRefusals) {
  // 71 points suffice for a DRT and 8 fall below the minimum of 10, so one call covers a result
  // and a refusal.
  const std::string good = RcPairFile("drt_pair.txt", 71), small = RcPairFile("drt_small.txt", 8);
  Result r = Cvsweep({"drt", "--json", good, small});
  // The short spectrum makes the status 1, but the good file's line is still printed.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("drt_small.txt (spectrum 1): a DRT needs 10 usable frequencies or more"),
            std::string::npos)
      << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  const auto j = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(j["file"], good);
  EXPECT_EQ(j["spectrum"], 1);
  EXPECT_EQ(j["E"], 0.5);
  EXPECT_EQ(j["kk_valid"], true);
  EXPECT_EQ(j["tau_is"], "1/(2*pi*f)");
  EXPECT_EQ(j["lambda_rule"], "modified GCV, rho 1.8");
  EXPECT_NEAR(j["R_inf"].get<double>(), 10, 0.3);
  // The polarisation resistance is the sum of the two elements, 50 + 30 Ω, without the 10 Ω in
  // series.
  EXPECT_NEAR(j["R_pol"].get<double>(), 80, 0.8);
  ASSERT_EQ(j["peaks"].size(), 2u);
  // The peaks come in order of rising τ, so the 1 ms element is first and the 100 ms one second.
  for (const auto& [peak, tau, r_peak] :
       {std::tuple{j["peaks"][0], 1e-3, 50.0}, std::tuple{j["peaks"][1], 1e-1, 30.0}}) {
    // τ is compared on a log scale: 0.05 of a decade allows about 12 % either way.
    EXPECT_NEAR(std::log10(peak["tau"].get<double>() / tau), 0, 0.05);
    EXPECT_NEAR(peak["R"].get<double>(), r_peak, 0.05 * r_peak);
    EXPECT_EQ(peak["f"].get<double>(), 1 / (2 * M_PI * peak["tau"].get<double>()));
    EXPECT_EQ(peak["spurious"], false);
    for (const char* key : {"area_fraction", "tau_from", "tau_to"})
      EXPECT_TRUE(peak.contains(key)) << key;
  }
  // γ a row per τ: 20 per decade over the band and a decade either side.
  r = Cvsweep({"drt", "--gamma", "--lambda", "1e-3", good});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = Lines(r.out);
  EXPECT_EQ(rows[0], "file,spectrum,layout,tau,gamma");
  // The spectrum spans 7 decades, and one more on each side makes 9. At 20 steps each that is 180
  // intervals and 181 values of τ, and the header makes 182 lines.
  EXPECT_EQ(rows.size(), 1u + 9 * 20 + 1);
  r = Cvsweep({"drt", "--json", "--lambda", "1e-3", good});
  // The rule must say that λ came from the user, so that a given value is not mistaken for one
  // chosen by the GCV.
  EXPECT_EQ(nlohmann::json::parse(r.out)["lambda_rule"], "given");
  EXPECT_EQ(nlohmann::json::parse(r.out)["lambda"], 1e-3);
  r = Cvsweep({"drt", good});
  EXPECT_NE(r.out.find("τ = 1/(2πf)"), std::string::npos) << r.out;
  // A folder stands for its files, as for spectra: a licence is passed over,
  // and a folder with no spectrum at all is an error.
  test::Folder folder, empty;
  std::ifstream pair(good);
  // The good spectrum is copied into the folder under another name, so the file reported below can
  // only have come from the folder.
  folder.Write("pair.txt", std::string(std::istreambuf_iterator<char>(pair), {}));
  folder.Write("LICENSE", "Permission is hereby granted, free of charge.\n");
  empty.Write("LICENSE", "Permission is hereby granted, free of charge.\n");
  r = Cvsweep({"drt", "--json", folder.Path()});
  EXPECT_EQ(r.status, 0) << r.err;
  // Parsing the whole output works because exactly one object is printed; the parser throws on
  // anything after it.
  EXPECT_EQ(nlohmann::json::parse(r.out)["file"], folder.Path() + "/pair.txt");
  EXPECT_EQ(r.err.rfind("cvsweep: passed over " + folder.Path() + "/LICENSE", 0), 0u) << r.err;
  r = Cvsweep({"drt", empty.Path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(empty.Path() + ": no file in the folder holds a spectrum"),
            std::string::npos)
      << r.err;

  // All of these are refused with status 2, including a --lambda that ends the command line with
  // no value after it.
  struct {
    std::vector<std::string> args;
    const char* says;
  } usage[] = {
      {{"drt"}, "no file given"},
      {{"drt", "--lambda"}, "--lambda needs a value"},
      {{"drt", "--lambda", "x", good}, "--lambda takes a number, not 'x'"},
      {{"drt", "--lambda", "-1", good},
       "--lambda: the regularisation λ must be a number > 0, not -1"},
      {{"drt", "--circuit", "rc", good}, "unknown option '--circuit'"},
  };
  for (const auto& t : usage) {
    r = Cvsweep(t.args);
    EXPECT_EQ(r.status, 2) << t.says;
    EXPECT_NE(r.err.find(t.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace cv
