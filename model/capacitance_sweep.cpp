#include "model/capacitance_sweep.h"

#include "runtime/extended.h"

namespace cv {
namespace {

// The historical constants, kept as they have always been (8.8454e-12, not
// 8.854e-12), in the widths they have always had.
constexpr double kVacuumPermittivity = 8.8454e-12;
constexpr float kOneHalf = 0.5f;
constexpr float kZero = 0.0f;
constexpr float kOne = 1.0f;
constexpr double kFirstVoltage = -5.0;
constexpr double kVoltageStep = 0.1;
constexpr float kLastVoltage = 5.0f;

}  // namespace

void RunCapacitanceSweep(SweepState& s, SweepOutput& output) {
  // Every product and quotient below is an extended operation; each
  // StoreDouble is where the value is rounded to double (and may overflow).
  Extended k_ext = kVacuumPermittivity * static_cast<Extended>(s.RelativePermittivity);
  k_ext = k_ext * s.ElementaryCharge;
  k_ext = k_ext * s.DopingDensity;
  k_ext = k_ext * kOneHalf;
  const double k = StoreDouble(k_ext);  // DepletionCoefficient
  if (!(k >= kZero)) {
    output.ShowNotice(ImaginaryNotice);
    return;
  }

  // The grid is built by repeated addition, as it always has been: the 51st
  // voltage is -1.03e-15, not 0, and there are exactly 101 samples.
  s.BiasVoltage = kFirstVoltage;
  while (s.BiasVoltage <= kLastVoltage) {
    const double v = s.BiasVoltage;
    if (s.BuiltInPotential >= v) {
      const Extended difference = static_cast<Extended>(s.BuiltInPotential) - v;
      const double q = StoreDouble(Divide(k, difference));
      const Extended root = SquareRoot(q);
      s.Capacitance = StoreDouble(root * s.JunctionArea);
      output.AddCapacitancePoint(v, s.Capacitance);
      const Extended c = s.Capacitance;
      s.InverseCapacitanceSquared = StoreDouble(Divide(kOne, c * c));
      output.AddInverseSquarePoint(v, s.InverseCapacitanceSquared);
    } else {
      output.ShowNotice(ImpossibleNotice);
    }
    s.BiasVoltage = StoreDouble(static_cast<Extended>(s.BiasVoltage) + kVoltageStep);
  }
}

}  // namespace cv
