// The program against the independent MPFR model, bit for bit, on seeded
// random inputs drawn so that every outcome occurs many times.
// CVPLOT_DIFF_CASES sets the number of cases (default 100000), CVPLOT_DIFF_SEED the seed.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>

#include "model/capacitance_sweep.h"
#include "reference/x87_reference.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"
#include "test_support.h"

namespace {

long EnvOr(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v ? std::strtol(v, nullptr, 10) : fallback;
}

class Draw {
 public:
  explicit Draw(uint64_t seed) : rng_(seed) {}
  uint64_t Bits() { return rng_(); }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  // A double with a random significand and a binary exponent in [lo, hi].
  double Mag(int lo, int hi) {
    return std::ldexp(1.0 + static_cast<double>(Bits() >> 12) / 4503599627370496.0, Int(lo, hi));
  }
  double Signed(double x) { return Chance(0.5) ? -x : x; }
  double Subnormal() {
    double d;
    uint64_t bits = (Bits() >> 12) | 1;
    std::memcpy(&d, &bits, sizeof d);
    return Signed(d);
  }
  double AnyFinite() {
    for (;;) {
      uint64_t bits = Bits();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      if (std::isfinite(d)) return d;
    }
  }

 private:
  std::mt19937_64 rng_;
};

// The 101 grid voltages, as the sweep builds them.
std::vector<double> Grid() {
  std::vector<double> grid;
  for (double v = -5.0; v <= 5.0; v = static_cast<double>(static_cast<long double>(v) + 0.1))
    grid.push_back(v);
  return grid;
}

ref::Inputs DrawInputs(Draw& d, int category, const std::vector<double>& grid) {
  ref::Inputs in{d.Mag(47, 86), d.Mag(0, 4), d.Mag(3, 5), d.Mag(-33, -7), 1.6e-19};
  switch (category) {
    case 0:  // normal sweep, every sample computed
      break;
    case 1:  // K < 0
      (d.Chance(0.5) ? in.n : in.eps) *= -1;
      break;
    case 2:  // K = +-0, given or rounded
      if (d.Chance(0.5))
        in.n = d.Chance(0.5) ? 0.0 : -0.0;
      else
        in.n = d.Signed(d.Mag(-1074, -1000));
      break;
    case 3:  // N and eps both negative
      in.n = -in.n, in.eps = -in.eps;
      break;
    case 4:  // Vbi exactly on a grid voltage: x/0, or 0/0 with N = 0
      in.vbi = grid[static_cast<size_t>(d.Int(0, 100))];
      if (d.Chance(0.3)) {  // K = 0 reaches the division only at the first sample
        in.n = d.Chance(0.5) ? 0.0 : -0.0;
        in.vbi = -5.0;
      }
      break;
    case 5:  // Vbi below -5 or above 5, or 0
      in.vbi = d.Chance(0.2) ? 0.0 : d.Chance(0.5) ? -d.Mag(2, 1000) : d.Mag(2, 1000);
      break;
    case 6:  // Vbi within the grid
      in.vbi = static_cast<double>(d.Int(-5000, 5000)) / 1000.0 + d.Signed(d.Mag(-60, -20));
      break;
    case 7:  // area zero, negative, so small that 1/C^2 overflows, or huge
      switch (d.Int(0, 3)) {
        case 0:
          in.a = d.Chance(0.5) ? 0.0 : -0.0;
          break;
        case 1:
          in.a = -in.a;
          break;
        case 2:
          in.a = d.Signed(d.Mag(-1074, -480));
          break;
        default:
          in.a = d.Signed(d.Mag(900, 1023));
          break;
      }
      break;
    case 8:  // huge N and eps: K, Q or C overflow
      in.n = d.Signed(d.Mag(700, 1023));
      in.eps = d.Signed(d.Mag(100, 1023));
      break;
    case 9:  // subnormal inputs
      for (double* x : {&in.n, &in.eps, &in.vbi, &in.a})
        if (d.Chance(0.5)) *x = d.Subnormal();
      break;
    default:  // anything finite, even the charge
      in = {d.AnyFinite(), d.AnyFinite(), d.Chance(0.5) ? d.AnyFinite() : in.vbi, d.AnyFinite(),
            d.Chance(0.8) ? 1.6e-19 : d.AnyFinite()};
      break;
  }
  return in;
}

TEST(Differential, SweepMatchesTheModel) {
  const long cases = EnvOr("CVPLOT_DIFF_CASES", 100000);
  const uint64_t seed = static_cast<uint64_t>(EnvOr("CVPLOT_DIFF_SEED", 20261215));
  Draw d(seed);
  const std::vector<double> grid = Grid();
  ASSERT_EQ(grid.size(), 101u);
  std::map<std::string, long> outcomes;
  long mismatches = 0;
  for (long i = 0; i < cases && mismatches < 10; ++i) {
    const int category = static_cast<int>(i % 11);
    const ref::Inputs in = DrawInputs(d, category, grid);
    const ref::SweepTrace want = ref::Sweep(in, 42.5);

    cv::SweepState s;
    s.DopingDensity = in.n, s.RelativePermittivity = in.eps, s.BuiltInPotential = in.vbi;
    s.JunctionArea = in.a, s.ElementaryCharge = in.q;
    s.BiasVoltage = s.Capacitance = s.InverseCapacitanceSquared = 42.5;
    cv::test::RecordingHost got;
    std::string fault;
    try {
      cv::RunCapacitanceSweep(s, got);
    } catch (const cv::Exception& e) {
      fault = e.ClassName();
    }
    const bool same = got.events == want.events && fault == want.fault &&
                      ref::Repr(s.BiasVoltage) == ref::Repr(want.bias_voltage) &&
                      ref::Repr(s.Capacitance) == ref::Repr(want.capacitance) &&
                      ref::Repr(s.InverseCapacitanceSquared) == ref::Repr(want.inverse_square);
    if (!same) {
      ++mismatches;
      ADD_FAILURE() << "case " << i << " (category " << category << "): N=" << ref::Repr(in.n)
                    << " eps=" << ref::Repr(in.eps) << " Vbi=" << ref::Repr(in.vbi)
                    << " A=" << ref::Repr(in.a) << " q=" << ref::Repr(in.q) << "\n  fault got '"
                    << fault << "' want '" << want.fault << "', events got " << got.events.size()
                    << " want " << want.events.size();
    }
    std::string outcome = want.fault.empty() ? "complete" : want.fault;
    if (!want.events.empty() && want.events[0] == "notice 虚数になるので無理") outcome = "K<0";
    ++outcomes[outcome];
  }
  std::string summary;
  for (const auto& [name, count] : outcomes) summary += name + "=" + std::to_string(count) + " ";
  std::printf("%ld sweeps, seed %llu: %s\n", cases, static_cast<unsigned long long>(seed),
              summary.c_str());
  for (const char* outcome : {"complete", "K<0", "EZeroDivide", "EInvalidOp", "EOverflow"})
    EXPECT_GT(outcomes[outcome], cases / 100) << "too few cases end " << outcome;
}

// Decimal texts at the exact midpoint between `lo` and `hi`, just above it,
// just below it, and cut to 17 and 20 digits.
std::vector<std::string> MidpointTexts(mpfr_srcptr lo, mpfr_srcptr hi) {
  mpfr_t mid;
  mpfr_init2(mid, 2200);
  mpfr_add(mid, lo, hi, MPFR_RNDN);
  mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
  mpfr_exp_t exp10;
  char* digits = mpfr_get_str(nullptr, &exp10, 10, 800, mid, MPFR_RNDN);
  std::string m = digits;
  mpfr_free_str(digits);
  mpfr_clear(mid);
  std::string sign;
  if (m[0] == '-') sign = "-", m.erase(0, 1);
  while (m.size() > 1 && m.back() == '0') m.pop_back();
  auto text = [&](const std::string& ds) {
    return sign + "0." + ds + "e" + std::to_string(static_cast<long>(exp10));
  };
  std::string below = m;
  size_t last = below.size() - 1;
  while (below[last] == '0') below[last--] = '9';
  below[last]--;
  below += "9";
  return {text(m), text(m + "1"), text(below), text(m.substr(0, 17)), text(m.substr(0, 20))};
}

// The texts around the midpoint between `x` and the next double up.
std::vector<std::string> Midpoints(double x) {
  const double up = std::nextafter(x, std::numeric_limits<double>::infinity());
  if (!std::isfinite(up)) return {};
  mpfr_t lo, hi;
  mpfr_inits2(64, lo, hi, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(lo, x, MPFR_RNDN);
  mpfr_set_d(hi, up, MPFR_RNDN);
  auto texts = MidpointTexts(lo, hi);
  mpfr_clears(lo, hi, static_cast<mpfr_ptr>(nullptr));
  return texts;
}

// The texts around the end of the extended range: halfway between the largest
// extended value and 2^16384, where a text stops being a number at all.
std::vector<std::string> ExtendedEnd() {
  mpfr_t lo, hi;
  mpfr_inits2(64, lo, hi, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ld(lo, std::numeric_limits<long double>::max(), MPFR_RNDN);
  mpfr_set_ui_2exp(hi, 1, 16384, MPFR_RNDN);
  auto texts = MidpointTexts(lo, hi);
  mpfr_clears(lo, hi, static_cast<mpfr_ptr>(nullptr));
  return texts;
}

std::string DrawText(Draw& d, std::vector<std::string>& pending) {
  if (!pending.empty()) {
    std::string t = pending.back();
    pending.pop_back();
    return t;
  }
  switch (d.Int(0, 12)) {
    case 0:
      pending = Midpoints(d.Mag(-1022, 1023));
      break;
    case 1:
      pending = Midpoints(std::abs(d.Subnormal()));
      break;
    case 2:
      pending = Midpoints(std::nextafter(std::numeric_limits<double>::max(), 0.0));
      break;
    case 3:
      pending = Midpoints(std::numeric_limits<double>::denorm_min() * d.Int(0, 3));
      break;
    case 4:
      pending = ExtendedEnd();
      break;
    default:
      break;
  }
  if (!pending.empty()) return DrawText(d, pending);

  static const char* kExponents[] = {"499", "500",  "501",  "4990", "5000", "0500", "308", "309",
                                     "324", "4931", "4932", "4933", "4951", "4950", "1",   ""};
  std::string t(static_cast<size_t>(d.Int(0, 2)), ' ');
  int sign = d.Int(0, 2);
  if (sign) t += sign == 1 ? '+' : '-';
  const int int_digits = d.Chance(0.1) ? d.Int(17, 800) : d.Int(0, 20);
  for (int i = 0; i < int_digits; ++i) t += static_cast<char>('0' + d.Int(0, 9));
  if (d.Chance(0.6)) {
    t += '.';
    const int frac_digits = d.Chance(0.1) ? d.Int(17, 800) : d.Int(0, 20);
    for (int i = 0; i < frac_digits; ++i) t += static_cast<char>('0' + d.Int(0, 9));
  }
  if (d.Chance(0.7)) {
    t += d.Chance(0.5) ? 'e' : 'E';
    int exp_sign = d.Int(0, 2);
    if (exp_sign) t += exp_sign == 1 ? '+' : '-';
    t += d.Chance(0.5) ? kExponents[d.Int(0, 15)] : std::to_string(d.Int(0, 400));
  }
  t += std::string(static_cast<size_t>(d.Int(0, 2)), ' ');
  if (d.Chance(0.15)) {  // a near miss
    static const char* kNoise[] = {"x", ",", "\t", ".",    "e",  "+",
                                   "-", " ", "１", "\xff", "0x", ""};  // "" stands for a NUL byte
    const size_t at = static_cast<size_t>(d.Int(0, static_cast<int>(t.size())));
    if (d.Chance(0.3) && !t.empty()) {
      t.erase(std::min(at, t.size() - 1), 1);
    } else {
      const char* noise = kNoise[d.Int(0, 11)];
      t.insert(at, *noise ? std::string(noise) : std::string(1, '\0'));
    }
  }
  return t;
}

TEST(Differential, ConversionMatchesTheModel) {
  const long cases = EnvOr("CVPLOT_DIFF_CASES", 100000);
  Draw d(static_cast<uint64_t>(EnvOr("CVPLOT_DIFF_SEED", 20261215)) + 1);
  std::vector<std::string> pending;
  std::map<std::string, long> outcomes;
  long mismatches = 0;
  for (long i = 0; i < cases && mismatches < 10; ++i) {
    const std::string text = DrawText(d, pending);
    const char sep = d.Chance(0.1) ? ',' : '.';
    const std::string want = ref::Convert(text, sep);
    std::string got;
    try {
      got = cv::test::Repr(cv::TextToDouble(text, std::string(1, sep)));
    } catch (const cv::Exception& e) {
      got = e.ClassName();
    }
    if (got != want) {
      ++mismatches;
      ADD_FAILURE() << "text '" << text.substr(0, 200) << "' (" << text.size()
                    << " bytes, separator '" << sep << "'): got " << got << ", want " << want;
    }
    ++outcomes[want[0] == 'E' ? want : "value"];
  }
  std::printf("%ld texts: value=%ld EConvertError=%ld EOverflow=%ld\n", cases, outcomes["value"],
              outcomes["EConvertError"], outcomes["EOverflow"]);
  EXPECT_GT(outcomes["EOverflow"], cases / 100);
  EXPECT_GT(outcomes["EConvertError"], cases / 100);
}

}  // namespace
