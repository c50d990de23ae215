// The depletion capacitance of a one-sided abrupt junction, swept over the
// applied voltage: C(V) = A * sqrt(K / (Vbi - V)) with K = eps0 * epsr * q * N / 2,
// and 1/C^2, for V from -5 V to +5 V in steps of 0.1 V.
#pragma once

#include <string_view>

namespace cv {

// The inputs, the charge constant and the latest results of a sweep, in this
// order. Zero at start; each calculation overwrites them.
struct SweepState {
  double DopingDensity = 0;              // N
  double RelativePermittivity = 0;       // eps_r
  double BuiltInPotential = 0;           // Vbi
  double JunctionArea = 0;               // A
  double ElementaryCharge = 0;           // q, set by the caller before each sweep
  double BiasVoltage = 0;                // V, the sweep variable
  double Capacitance = 0;                // C of the latest computed sample
  double InverseCapacitanceSquared = 0;  // 1/C^2 of the latest computed sample
};

// Receives a sweep's results, in order. Every call returns when its work is
// done; ShowNotice returns when the user has dismissed the notice.
class SweepOutput {
 public:
  virtual ~SweepOutput() = default;
  // One point (V, C) of the capacitance curve.
  virtual void AddCapacitancePoint(double v, double c) = 0;
  // One point (V, 1/C^2) of the Mott-Schottky curve.
  virtual void AddInverseSquarePoint(double v, double r) = 0;
  // Shows one of the two notices below, modally.
  virtual void ShowNotice(std::string_view text) = 0;
};

// Shown once when K is negative: the square root would be imaginary.
inline constexpr std::string_view ImaginaryNotice = "虚数になるので無理";
// Shown for each sample whose voltage lies above Vbi.
inline constexpr std::string_view ImpossibleNotice = "無理";

// Runs one sweep over `state`, whose first five fields the caller has just
// written, reporting through `output`. Computed samples give a capacitance
// point, then a 1/C^2 point; a sample above Vbi gives one ImpossibleNotice and
// no point. Arithmetic faults end the sweep at the faulting step as
// EZeroDivide, EInvalidOp or EOverflow; points already given stay given.
void RunCapacitanceSweep(SweepState& state, SweepOutput& output);

}  // namespace cv
