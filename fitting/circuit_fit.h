// Equivalent-circuit fits of one impedance spectrum: Rs-(Rp‖C) ("rc") or
// Rs-(Rp‖Q) ("rq"), where Q is a constant-phase element, Z_Q = 1/(Q (jω)^n),
// with a series inductance L where the highest frequencies are inductive
// (Z'' > 0). Complex nonlinear least squares by Levenberg-Marquardt (Eigen's
// MINPACK port), each point weighted by 1/|Z| ("modulus" weighting: every
// decade of |Z| counts alike), with start values found from the spectrum and
// further starts where the first does not converge.
//
// The parameters stay physical: Rs >= 0, Rp > 0, Q > 0, 0 < n <= 1, L >= 0.
// Rp and Q are fitted as logarithms; where the free optimum breaks a bound,
// the least-squares optimum with each combination of Rs, n and L held at its
// bound is taken (the constrained optimum sits on such a face). A parameter
// held at a bound, or with a standard error above its value, is not
// determined: the data cannot tell it, and it is no result.
//
// The effective capacitance of the CPE, what Mott-Schottky analysis needs:
//  - Brug (default): C = Q^(1/n) (1/Rs + 1/Rp)^((n-1)/n), for a surface
//    distribution of time constants in series with Rs;
//  - Hsu-Mansfeld: C = Q^(1/n) Rp^((1-n)/n), from the frequency of the
//    largest -Z'';
//  - Q itself (F s^(n-1)), as some papers take it.
// They differ several-fold for n well below 1, so every result names its own.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>

namespace cv {

enum class CircuitModel { RC, RQ };
enum class EffectiveCapacitance { Brug, Hsu, Q };

struct CircuitFit {
  CircuitModel model = CircuitModel::RQ;
  EffectiveCapacitance ceff_rule = EffectiveCapacitance::Brug;
  double rs = 0, rs_stderr = 0;       // Ω
  double rp = 0, rp_stderr = 0;       // Ω
  double c = 0, c_stderr = 0;         // F (rc) or Q in F s^(n-1) (rq)
  double n = 1, n_stderr = 0;         // 1 for rc
  std::optional<double> l, l_stderr;  // H, where fitted
  double ceff = 0, ceff_stderr = 0;   // F
  double chi2 = 0;                    // the weighted residuals' mean square per degree of freedom
  size_t points = 0;
  // Why the fit is not to be used ("did not converge", "poor fit: ..."),
  // empty for a good one.
  std::string problem;
  // What the data cannot tell, by name ("Rs", "Rp", "C" or "Q", "n", "L",
  // "Ceff") with why ("at its bound 0 Ω", "standard error 340 % of the
  // value"); those values are not results. A C_eff not determined is left
  // out of Mott-Schottky analysis.
  std::map<std::string, std::string> not_determined;
  bool Determined(const std::string& name) const { return !not_determined.count(name); }
};

// Fits `model` to the spectrum (f in Hz, Z = re + j im in Ω). Throws EFitError
// for fewer than 5 frequencies, unequal lengths, or a spectrum with no
// capacitive point (Z'' < 0). A fit that does not converge from any start or
// misses the spectrum comes back with `problem` set. Pure: safe to call from
// several threads at once.
CircuitFit FitCircuit(std::span<const double> f, std::span<const double> re,
                      std::span<const double> im, CircuitModel model,
                      EffectiveCapacitance ceff = EffectiveCapacitance::Brug);

// "rc", "rq"; "brug", "hsu", "q". Safe to call concurrently.
const char* CircuitName(CircuitModel model);
const char* CeffName(EffectiveCapacitance rule);
// What C_eff is for `model`: "C" for Rs-(Rp‖C), else the rule's name. Safe to call concurrently.
const char* CeffName(CircuitModel model, EffectiveCapacitance rule);

}  // namespace cv
