// Is an impedance spectrum linear, causal and stable? The linear
// Kramers-Kronig test: Z is fitted by weighted linear least squares with
//   Ẑ(ω) = R0 + jωL + 1/(jωC) + Σ_k R_k / (1 + jωτ_k),
// the τ_k log-spaced over the measured band (1/(2π f_max) .. 1/(2π f_min)),
// each point weighted by 1/|Z| on both its real and imaginary part. Every
// term of Ẑ obeys the Kramers-Kronig relations, so a spectrum that does too
// is met to within its noise, and one that does not (a drift, a non-causal
// part) leaves residuals the elements cannot take up.
//
// M, the number of RC elements: μ = 1 − Σ|R_k<0| / Σ|R_k≥0| for each M from
// 7 per decade of the band (at most one per frequency) down to 3.5 per
// decade; M is the first of the last run of μ ≤ 0.85, counted from the top
// down (the published bottom-up rule stops at an M whose grid misses the
// spectrum), never less than 3.5 per decade, and the largest where no M
// has μ ≤ 0.85. L is fitted where the highest frequency shows an inductive
// Z'' > 0.
//
// The verdict needs no knowledge of the noise: white noise makes residuals
// that change from point to point, a fault makes them smooth in ln f. The
// noise is the residuals' own scatter, sqrt(mean second difference² / 6) in
// frequency order; the spectrum fails where a run of 5, 10 or 20 points has
// a mean Δ′ or Δ″ above 6 times noise/sqrt(run) and above 0.1 % of |Z|.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cv {

struct KkTest {
  // true or false; unset where there is too little to judge (fewer than 5
  // usable frequencies, or a band narrower than one decade).
  std::optional<bool> valid;
  std::string why;                   // why it fails or cannot be judged; empty when valid
  int m = 0;                         // RC elements of the chosen fit
  double mu = 0;                     // μ of the chosen fit
  double chi2 = 0;                   // Boukamp's pseudo χ² = Σ (Δ′² + Δ″²)
  double noise = 0;                  // the residuals' point-to-point scatter, a fraction of |Z|
  double residual_max = 0;           // the largest |Δ′| or |Δ″|
  double residual_rms = 0;           // over Δ′ and Δ″ together
  std::optional<double> inductance;  // H, where fitted
  // Per usable point, in the input's order (points with f <= 0, Z = 0 or a
  // value that is not finite are left out): f (Hz) and Δ′ = (Z′ − Ẑ′)/|Z|,
  // Δ″ = (Z″ − Ẑ″)/|Z|. Empty where no fit was made.
  std::vector<double> f, res_real, res_imag;
};

// Tests the spectrum Z = re + j im (Ω) at f (Hz). Never throws for its data
// (columns of unequal length are cut to the shortest) and gives no NaN: a
// spectrum that cannot be judged comes back with `valid` unset and `why`
// set. Pure; safe to call from several threads at once.
KkTest TestKramersKronig(std::span<const double> f, std::span<const double> re,
                         std::span<const double> im);

}  // namespace cv
