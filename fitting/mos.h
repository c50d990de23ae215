// A metal-oxide-semiconductor capacitor from its C-V curves: the oxide
// capacitance and thickness, the flat band, the doping, the threshold, the
// oxide charge, a series resistance, and the interface traps.
//
// Conventions. V is the gate's voltage against the substrate. Uniform doping,
// Boltzmann statistics, and the exact charge of the semiconductor against its
// surface potential ψs (p-type, u = qψs/kT, λ = ni²/N²):
//   Qs = -sign(u) (εs kT/(q L_D)) √2 F(u),  F² = e^-u + u - 1 + λ (e^u - u - 1),
//   L_D = √(εs kT/(q² N)), the majority carriers' Debye length;
// an n-type substrate is the mirror image (V, ψs and Qs change sign). The
// gate: V = V_FB + ψs - (Qs + Qit)/Cox. High frequency: the majority carriers
// follow the signal, the minority carriers and the traps do not; low
// frequency (quasi-static): all follow. Capacitances are those of the device
// (F), or per area where the curve is; densities per m² and m³, Dit per m²
// per eV. Defaults: εox = 3.9 ε0, εs = 11.7 ε0, ni = 1e16 m⁻³ (1e10 cm⁻³,
// silicon at 300 K; not scaled with the temperature), T = 300 K.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fitting/constants.h"

namespace cv {

// One C-V curve of the capacitor, in any voltage order.
struct MosCurve {
  std::span<const double> voltage;      // V
  std::span<const double> capacitance;  // F (or F/m² with area 1)
  std::span<const double> conductance;  // S, parallel with C; empty where unknown
  std::optional<double> frequency;      // Hz
};

enum class DitMethod { Auto, HighLow, Terman, Conductance, None };

struct MosOptions {
  std::optional<double> area;  // m²; without it, only what needs none
  std::optional<char> type;    // 'n' or 'p'; else from the curve's shape
  double eps_ox = 3.9, eps_s = 11.7;
  double ni = 1e16;                 // m⁻³
  double temperature = 300;         // K
  std::optional<double> phi_ms;     // V, the work-function difference
  DitMethod dit = DitMethod::Auto;  // Auto: high-low where a low-frequency curve is given
  Constants constants = kModelConstants;
};

struct MosResult {
  char type = 'p';
  bool type_from_shape = true;
  double Cox = 0, Cox_stderr = 0;   // F
  double Cmax = 0, Cmin = 0;        // the largest and least C measured (after Rs), F
  bool long_extrapolation = false;  // Cox lies well beyond the largest C measured
  // With an area:
  std::optional<double> tox;  // m
  std::optional<double> C_FB, V_FB, V_FB_stderr;
  std::optional<double> N, N_stderr;              // m⁻³
  std::optional<std::array<double, 2>> N_window;  // V, the depletion window's ends
  std::optional<double> phi_F, L_D, V_T, V_midgap;
  std::optional<double> Q_ox, N_ox;         // C/m², m⁻²: with phi_ms
  std::optional<double> Rs;                 // Ω, from strong accumulation
  bool corrected = false;                   // C and G corrected for Rs
  bool berglund = false;                    // ψs from the low-frequency curve
  std::string dit_method;                   // "high-low", "terman", "conductance", ""
  std::vector<double> dit_E, dit, dit_psi;  // eV from midgap, m⁻²eV⁻¹, V
  std::vector<std::string> why;             // what the reader should know, in words
};

// The analysis of the high-frequency curve `high`, with the quasi-static or
// low-frequency curve `low` of the same device where given (interpolated
// within the common voltage range). Cox by Maserjian's extrapolation of
// √(|dC/dV|/C³) against 1/C to zero; N from the slope of 1/C² in depletion
// (against ψs from the low-frequency curve by Berglund's integral where it
// is given, else against V); C_FB = Cox C_D/(Cox + C_D) with C_D = εs A/L_D
// and V_FB where C crosses it; V_T and V_midgap where ψs = 2φF and φF; Rs
// from strong accumulation where G and the frequency are given. Throws
// EFitError: a junction's curve ("junction"), no accumulation to extrapolate,
// no depletion, no common range with `low`, Rs with ωRsCox > 10 (the
// correction is ill-conditioned), bad options. Safe on several threads.
MosResult AnalyzeMos(const MosCurve& high, const MosCurve* low, const MosOptions& options);

// Dit by the conductance method from curves at several frequencies (C and G
// measured in the parallel model, same device): at each voltage of their
// common range Gp/ω = ω Cox² G/(G² + ω² (Cox - C)²), and Dit = 2.5 max(Gp/ω)/(q A)
// over the frequencies (a continuum of states, the peak of ln(1 + (ωτ)²)/(2ωτ)
// being 0.4025). Fills the dit fields of `result`, which AnalyzeMos gave for
// one of the curves. Throws EFitError with fewer than 3 frequencies or no G.
// Safe to call concurrently on different arguments.
void DitByConductance(std::span<const MosCurve> curves, const MosOptions& options,
                      MosResult& result);

// True where the curve has an accumulation plateau at one end, an inversion
// floor at the other and at least 1.5× between them: a MOS capacitor's
// high-frequency curve, which a junction's fit would misread. Safe on several threads.
bool LooksLikeMos(std::span<const double> voltage, std::span<const double> capacitance);

}  // namespace cv
