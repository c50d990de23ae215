#include "model/capacitance_sweep.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <typeinfo>

#include "runtime/exceptions.h"
#include "test_support.h"

namespace cv {
namespace {

using test::RecordingHost;
using test::Repr;

SweepState State(double n, double eps, double vbi, double a) {
  SweepState s;
  s.DopingDensity = n;
  s.RelativePermittivity = eps;
  s.BuiltInPotential = vbi;
  s.JunctionArea = a;
  s.ElementaryCharge = 1.6e-19;
  return s;
}

// Runs a sweep and returns the class name of the exception it ended with, or "".
std::string Sweep(SweepState& s, RecordingHost& out) {
  try {
    RunCapacitanceSweep(s, out);
  } catch (const Exception& e) {
    return e.ClassName();
  }
  return "";
}

TEST(CapacitanceSweep, DefaultInputsPinnedToTheLastBit) {
  SweepState s = State(1e17, 10, 10, 1e-6);
  RecordingHost out;
  ASSERT_EQ(Sweep(s, out), "");
  ASSERT_EQ(out.points[0].size(), 101u);
  ASSERT_EQ(out.points[1].size(), 101u);
  EXPECT_TRUE(out.notices.empty());

  // Values from exact rational arithmetic under the extended-then-store rules.
  struct Sample {
    int index;
    const char* v;
    const char* c;
    const char* r;
  } samples[] = {
      {0, "-5", "2.1719914057534082e-13", "2.1197458566034324e+25"},
      {2, "-4.800000000000001", nullptr, nullptr},
      {50, "-1.0269562977782698e-15", "2.6601353349030945e-13", "1.4131639044022884e+25"},
      {51, "0.09999999999999898", nullptr, nullptr},
      {100, "4.999999999999997", "3.761999468367851e-13", "7.065819522011445e+24"},
  };
  for (const Sample& t : samples) {
    SCOPED_TRACE("sample " + std::to_string(t.index + 1));
    EXPECT_EQ(Repr(out.points[0][t.index][0]), t.v);
    EXPECT_EQ(Repr(out.points[1][t.index][0]), t.v);
    if (t.c) {
      EXPECT_EQ(Repr(out.points[0][t.index][1]), t.c);
      EXPECT_EQ(Repr(out.points[1][t.index][1]), t.r);
    }
  }
  // Each sample's capacitance point comes before its 1/C^2 point.
  for (size_t i = 0; i < out.events.size(); ++i)
    EXPECT_EQ(out.events[i][0], i % 2 == 0 ? 'C' : 'R') << "event " << i;

  EXPECT_EQ(Repr(s.BiasVoltage), "5.099999999999997");
  EXPECT_EQ(Repr(s.Capacitance), "3.761999468367851e-13");
  EXPECT_EQ(Repr(s.InverseCapacitanceSquared), "7.065819522011445e+24");
}

// The x87 rules matter: the same formulas in plain double arithmetic differ in
// the last bit for many samples. This guards against a compiler or refactoring
// that silently drops the extended intermediates.
TEST(CapacitanceSweep, DiffersFromPlainDoubleArithmetic) {
  SweepState s = State(1e17, 10, 10, 1e-6);
  RecordingHost out;
  ASSERT_EQ(Sweep(s, out), "");
  double k = 8.8454e-12 * 10.0 * 1.6e-19 * 1e17 * 0.5;
  int differing = 0;
  for (const auto& p : out.points[0]) {
    double c = __builtin_sqrt(k / (10.0 - p[0])) * 1e-6;
    double r = 1.0 / (c * c);
    differing += (c != p[1]);
    for (const auto& q : out.points[1])
      if (q[0] == p[0]) differing += (r != q[1]);
  }
  EXPECT_GT(differing, 101);
}

struct OutcomeCase {
  const char* name;
  double n, eps, vbi, a;
  const char* fault;  // exception class, "" for none
  size_t c_points;    // capacitance points
  size_t r_points;    // 1/C^2 points
  size_t impossible;  // "無理" notices
  bool imaginary;     // "虚数になるので無理" shown
};

TEST(CapacitanceSweep, OutcomesOfUnusualInputs) {
  constexpr double kMin = std::numeric_limits<double>::denorm_min();
  const OutcomeCase cases[] = {
      {"negative N", -1e17, 10, 10, 1e-6, "", 0, 0, 0, true},
      {"negative eps", 1e17, -10, 10, 1e-6, "", 0, 0, 0, true},
      {"N and eps negative", -1e17, -10, 10, 1e-6, "", 101, 101, 0, false},
      {"K is -0", -0.0, 10, 10, 1e-6, "EZeroDivide", 1, 0, 0, false},
      {"K rounds to -0", -kMin, 10, 10, 1e-6, "EZeroDivide", 1, 0, 0, false},
      {"Vbi = 0", 1e17, 10, 0, 1e-6, "", 51, 51, 50, false},
      {"Vbi = -6", 1e17, 10, -6, 1e-6, "", 0, 0, 101, false},
      {"Vbi = -5 divides by zero", 1e17, 10, -5, 1e-6, "EZeroDivide", 0, 0, 0, false},
      {"Vbi = -5 with N = 0 is 0/0", 0, 10, -5, 1e-6, "EInvalidOp", 0, 0, 0, false},
      {"N = 0", 0, 10, 10, 1e-6, "EZeroDivide", 1, 0, 0, false},
      {"A = 0", 1e17, 10, 10, 0, "EZeroDivide", 1, 0, 0, false},
      {"A negative", 1e17, 10, 10, -1e-6, "", 101, 101, 0, false},
      {"K overflows", 1e300, 1e300, 10, 1e-6, "EOverflow", 0, 0, 0, false},
      {"1/C^2 overflows", 1e17, 10, 10, 1e-200, "EOverflow", 1, 0, 0, false},
      {"C overflows", 1e300, 10, 10, 1e200, "EOverflow", 0, 0, 0, false},
      {"Q overflows", 1e300, 1e30, -4.999999999999999, 1e-6, "EOverflow", 0, 0, 0, false},
      {"subnormal C, 1/C^2 overflows", 1e17, 10, 10, 1e-310, "EOverflow", 1, 0, 0, false},
      {"Vbi on the 3rd grid voltage", 1e17, 10, -4.800000000000001, 1e-6, "EZeroDivide", 2, 2, 0,
       false},
  };
  for (const OutcomeCase& t : cases) {
    SCOPED_TRACE(t.name);
    SweepState s = State(t.n, t.eps, t.vbi, t.a);
    RecordingHost out;
    EXPECT_EQ(Sweep(s, out), t.fault);
    EXPECT_EQ(out.points[0].size(), t.c_points);
    EXPECT_EQ(out.points[1].size(), t.r_points);
    size_t impossible = 0, imaginary = 0;
    for (const auto& text : out.notices) {
      impossible += text == ImpossibleNotice;
      imaginary += text == ImaginaryNotice;
    }
    EXPECT_EQ(impossible, t.impossible);
    EXPECT_EQ(imaginary, t.imaginary ? 1u : 0u);
  }
}

TEST(CapacitanceSweep, VbiZeroComputesThenRejectsEachLaterSample) {
  SweepState s = State(1e17, 10, 0, 1e-6);
  RecordingHost out;
  ASSERT_EQ(Sweep(s, out), "");
  EXPECT_EQ(Repr(out.points[0].back()[0]), "-1.0269562977782698e-15");
  // 102 point events, then 50 notices one after another.
  ASSERT_EQ(out.events.size(), 152u);
  EXPECT_EQ(out.events[102], "notice 無理");
  EXPECT_EQ(out.events.back(), "notice 無理");
}

TEST(CapacitanceSweep, FaultsLeaveTheStateAtTheFaultingStep) {
  {
    SCOPED_TRACE("1/C^2 overflows at the first sample");
    SweepState s = State(1e17, 10, 10, 1e-200);
    s.InverseCapacitanceSquared = 42;
    RecordingHost out;
    EXPECT_EQ(Sweep(s, out), "EOverflow");
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.events[0], "C -5,2.171991405753408e-207");
    EXPECT_EQ(Repr(s.BiasVoltage), "-5");
    EXPECT_EQ(Repr(s.Capacitance), "2.171991405753408e-207");
    EXPECT_EQ(s.InverseCapacitanceSquared, 42);
  }
  {
    SCOPED_TRACE("N = 0 stores C = 0, then divides by zero");
    SweepState s = State(0, 10, 10, 1e-6);
    RecordingHost out;
    EXPECT_EQ(Sweep(s, out), "EZeroDivide");
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.events[0], "C -5,0");
  }
  {
    SCOPED_TRACE("K overflows before any sample writes the sweep fields");
    SweepState s = State(1e300, 1e300, 10, 1e-6);
    s.BiasVoltage = s.Capacitance = s.InverseCapacitanceSquared = 7;
    RecordingHost out;
    EXPECT_EQ(Sweep(s, out), "EOverflow");
    EXPECT_EQ(s.BiasVoltage, 7);
    EXPECT_EQ(s.Capacitance, 7);
    EXPECT_EQ(s.InverseCapacitanceSquared, 7);
  }
  {
    SCOPED_TRACE("a negative K leaves the sweep fields untouched");
    SweepState s = State(-1e17, 10, 10, 1e-6);
    s.BiasVoltage = 7;
    RecordingHost out;
    EXPECT_EQ(Sweep(s, out), "");
    EXPECT_EQ(s.BiasVoltage, 7);
  }
}

TEST(CapacitanceSweep, NegativeZeroCapacitanceKeepsItsSign) {
  // K = 0 with a negative area: sqrt(0) * -1e-6 is -0, and 1/(-0)^2 divides by zero.
  SweepState s = State(0, 10, 10, -1e-6);
  RecordingHost out;
  EXPECT_EQ(Sweep(s, out), "EZeroDivide");
  ASSERT_EQ(out.events.size(), 1u);
  EXPECT_EQ(out.events[0], "C -5,-0");
}

}  // namespace
}  // namespace cv
