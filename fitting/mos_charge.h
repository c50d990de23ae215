// The semiconductor of a MOS capacitor in units of kT/q and the Debye length
// L_D (p-type frame, u = qψs/kT, λ = ni²/N², Boltzmann statistics):
// F2 = F² = e^-u + u - 1 + λ (e^u - u - 1), G = sign(u) √(2 F2) with
// Qs = -(εs kT/(q L_D)) G, and G' = dG/du = Cs L_D/εs. Pure functions, safe on
// several threads (the bend's table is built once, under the language's guard).
#pragma once

namespace cv::mos_charge {

double F2(double u, double lambda);
double G(double u, double lambda);
// The low-frequency (quasi-static) Cs L_D/εs: both carriers follow. Safe to call concurrently.
double GPrime(double u, double lambda);

// Cs L_D/εs of the high-frequency curve at u > 0: the majority carriers
// follow the signal, the minority carriers stay where they are. Safe to call concurrently.
double HighFrequencyGPrime(double us, double lambda);

// Maserjian's line takes Cs ∝ e^(-u/2); the exact charge bends it near flat
// band: y Cs = √(q/2kT) h, h = √(2|G''|/G') → 1 in deep accumulation. h at
// Cs L_D/εs (accumulation, λ negligible). Safe to call concurrently.
double BendAt(double cs_normalised);

}  // namespace cv::mos_charge
