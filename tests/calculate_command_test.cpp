#include "command/calculate_command.h"

#include <gtest/gtest.h>

#include "runtime/exceptions.h"
#include "test_support.h"

namespace cv {
namespace {

using test::RecordingHost;
using test::Repr;

std::string Calculate(SweepState& s, RecordingHost& host) {
  try {
    CalculateCommand(s, host);
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "";
}

TEST(CalculateCommand, DefaultTextsFillBothSeries) {
  SweepState s;
  RecordingHost host;
  ASSERT_EQ(Calculate(s, host), "");
  EXPECT_EQ(host.texts_read, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Repr(s.DopingDensity), "1e+17");
  EXPECT_EQ(Repr(s.RelativePermittivity), "10");
  EXPECT_EQ(Repr(s.BuiltInPotential), "10");
  EXPECT_EQ(Repr(s.JunctionArea), "1e-06");
  EXPECT_EQ(Repr(s.ElementaryCharge), "1.6e-19");
  ASSERT_GE(host.events.size(), 2u);
  EXPECT_EQ(host.events[0], "clear 0");
  EXPECT_EQ(host.events[1], "clear 1");
  EXPECT_EQ(host.points[0].size(), 101u);
  EXPECT_EQ(host.points[1].size(), 101u);
  EXPECT_EQ(Repr(host.points[0][0][1]), "2.1719914057534082e-13");
  EXPECT_TRUE(host.notices.empty());
}

TEST(CalculateCommand, SecondRunReplacesThePoints) {
  SweepState s;
  RecordingHost host;
  ASSERT_EQ(Calculate(s, host), "");
  auto first = host.points;
  ASSERT_EQ(Calculate(s, host), "");
  EXPECT_EQ(host.points, first);
}

TEST(CalculateCommand, ChargeIsSetOnEveryRun) {
  SweepState s;
  s.ElementaryCharge = 1.602e-19;
  RecordingHost host;
  ASSERT_EQ(Calculate(s, host), "");
  EXPECT_EQ(Repr(s.ElementaryCharge), "1.6e-19");
}

TEST(CalculateCommand, UnreadableTextStopsBeforeLaterBoxesAndKeepsThePoints) {
  SweepState s;
  RecordingHost host;
  ASSERT_EQ(Calculate(s, host), "");
  auto before = host.points;
  host.texts = {"2e17", "12", "abc", "1e-6"};
  host.texts_read.clear();
  host.events.clear();
  EXPECT_EQ(Calculate(s, host), "EConvertError: 'abc' は浮動小数点数ではありません");
  EXPECT_EQ(host.texts_read, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(host.points, before);
  // Boxes read before the error hold their new values; the others keep theirs.
  EXPECT_EQ(Repr(s.DopingDensity), "2e+17");
  EXPECT_EQ(Repr(s.RelativePermittivity), "12");
  EXPECT_EQ(Repr(s.BuiltInPotential), "10");
}

TEST(CalculateCommand, Outcomes) {
  struct {
    const char* name;
    std::array<std::string, 4> texts;
    const char* error;
    size_t points;
    std::vector<std::string> notices;
  } cases[] = {
      {"spaces around", {" 1e17 ", "10", "10", "1e-6"}, "", 101, {}},
      {"thousands separator",
       {"1,000", "10", "10", "1e-6"},
       "EConvertError: '1,000' は浮動小数点数ではありません",
       0,
       {}},
      {"empty box",
       {"1e17", "", "10", "1e-6"},
       "EConvertError: '' は浮動小数点数ではありません",
       0,
       {}},
      {"beyond double",
       {"1e17", "10", "10", "1e400"},
       "EOverflow: 浮動小数点数のオーバーフロー",
       0,
       {}},
      {"beyond extended",
       {"1e4999", "10", "10", "1e-6"},
       "EConvertError: '1e4999' は浮動小数点数ではありません",
       0,
       {}},
      {"negative N", {"-1e17", "10", "10", "1e-6"}, "", 0, {"虚数になるので無理"}},
      {"tiny area underflows to zero",
       {"1e17", "10", "10", "1e-400"},
       "EZeroDivide: 0 による浮動小数点数除算",
       1,
       {}},
      {"Vbi on -5", {"1e17", "10", "-5", "1e-6"}, "EZeroDivide: 0 による浮動小数点数除算", 0, {}},
      {"0/0", {"0", "10", "-5", "1e-6"}, "EInvalidOp: 不正な浮動小数点数演算命令", 0, {}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    SweepState s;
    RecordingHost host(t.texts);
    EXPECT_EQ(Calculate(s, host), t.error);
    EXPECT_EQ(host.points[0].size(), t.points);
    EXPECT_EQ(host.notices, t.notices);
  }
}

TEST(CalculateCommand, NegativeNEmptiesTheSeriesBeforeItsNotice) {
  SweepState s;
  RecordingHost host;
  ASSERT_EQ(Calculate(s, host), "");
  host.texts[0] = "-1e17";
  host.events.clear();
  ASSERT_EQ(Calculate(s, host), "");
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"clear 0", "clear 1", "notice 虚数になるので無理"}));
  EXPECT_TRUE(host.points[0].empty());
  EXPECT_TRUE(host.points[1].empty());
}

}  // namespace
}  // namespace cv
