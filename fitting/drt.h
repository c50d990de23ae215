// The distribution of relaxation times (DRT) of one impedance spectrum:
//   Z(ω) = R∞ + jωL + ∫ γ(ln τ) / (1 + jωτ) d ln τ,   τ = 1/ω = 1/(2πf),
// γ in Ω per unit of ln τ, found without assuming a circuit.
//
// The method: γ on a log-spaced τ grid of 20 points per decade reaching one
// decade beyond 1/ω at each end of the measured band; the integral by the
// trapezoid rule over that grid; every point weighted by 1/|Z| on Z′ and Z″;
// a first-derivative penalty λ ∫ (dγ̂/d ln τ)² d ln τ, γ̂ = γ/max|Z|, with γ
// held to zero beyond the grid; R∞ ≥ 0, γ ≥ 0 and L ≥ 0 (L only where the
// highest frequency is inductive, Z″ > 0) by non-negative least squares.
//
// λ, where not given, minimises modified generalised cross-validation of the
// unconstrained problem, m |r(λ)|² / (m - ρ tr A(λ))² with ρ = 1.8 (plain GCV
// is ρ = 1), over 0.05-decade steps. Plain GCV's curve is often flat over
// decades of λ and its minimum then falls on a λ far too small, which splits
// peaks and leaves separated peaks' areas 3-6 % short; ρ > 1 weighs the
// fit's effective parameters more and settles on a somewhat stronger λ.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cv {

// One peak of γ.
struct DrtPeak {
  double tau = 0;            // s, of the maximum (parabola through the grid's three nearest points)
  double f = 0;              // Hz, 1/(2πτ)
  double r = 0;              // Ω, the area of γ between the minima on either side
  double area_fraction = 0;  // r over the total area
  double tau_from = 0, tau_to = 0;  // s, the grid points bounding that area
  // The data cannot support the peak: its maximum lies outside the measured
  // band (1/ω_max .. 1/ω_min, so also against the grid's end), or its area
  // is below the noise's reach, under 10 times its standard deviation from
  // the noise (the solution on its positive entries is linear in the data;
  // the noise is the fit's own residual scatter). Ringing beside a sharp peak
  // is caught so.
  bool spurious = false;
};

struct Drt {
  std::vector<double> tau, gamma;    // s and Ω per unit of ln τ, τ rising
  double r_inf = 0;                  // Ω
  std::optional<double> inductance;  // H, where the spectrum shows one
  double r_pol = 0;                  // Ω, the area of γ over the grid
  double lambda = 0;
  std::string lambda_rule;  // "modified GCV, rho 1.8" or "given"
  double noise = 0;         // s: the weighted residuals' scatter, a fraction of |Z|
  // The fitted spectrum at each usable frequency, in the input's order
  // (points with f <= 0, Z = 0 or a value that is not finite are left out).
  std::vector<double> f, z_real, z_imag;
  std::vector<DrtPeak> peaks;  // τ rising
  // Why the result is not to be used: the λ search found no minimum, or the
  // non-negative least squares did not converge; empty for a good one.
  std::string problem;
};

// The DRT of the spectrum Z = re + j im (Ω) at f (Hz), with `lambda` where
// given (> 0), else chosen by the rule above. Throws EFitError for columns
// of unequal length, fewer than 10 usable frequencies, a band narrower than
// two decades, or a λ that is not a positive finite number. Pure; safe to
// call from several threads at once.
Drt InvertDrt(std::span<const double> f, std::span<const double> re, std::span<const double> im,
              std::optional<double> lambda = std::nullopt);

}  // namespace cv
