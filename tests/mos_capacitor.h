// An exact MOS capacitor for the tests: its C-V curves solved from the
// semiconductor's exact charge, high- and low-frequency, with interface traps
// and a series resistance as wanted.
#pragma once

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "fitting/constants.h"

namespace cv::test {

// CODATA's constants, and the gate's area in m² (100 µm square).
inline constexpr Constants kC = kCodataConstants;
inline constexpr double kArea = 1e-8;

// An ideal MOS capacitor on uniformly doped silicon, solved exactly in the
// p-type frame (an n-type one is its mirror image), with a constant density
// of interface traps (neutral at flat band).
struct Capacitor {
  char type = 'p';
  double N = 1e22, tox = 10e-9, V_FB = -0.8, dit = 0;  // m⁻³, m, V, m⁻²eV⁻¹
  double T = 300, ni = 1e16;

  double kt() const { return kBoltzmann * T / kC.elementary_charge; }
  double eps_s() const { return 11.7 * kC.vacuum_permittivity; }
  double cox() const { return 3.9 * kC.vacuum_permittivity / tox; }
  double L_D() const { return std::sqrt(eps_s() * kt() / (kC.elementary_charge * N)); }
  double lambda() const { return (ni / N) * (ni / N); }
  double phi_F() const { return kt() * std::log(N / ni); }
  double cit() const { return kC.elementary_charge * dit; }
  double V_FBp() const { return type == 'p' ? V_FB : -V_FB; }

  // F² of the exact Boltzmann charge, written without cancellation.
  double f2(double u) const { return std::expm1(-u) + u + lambda() * (std::expm1(u) - u); }
  double Qs(double psi) const {  // C/m², negative in depletion
    const double u = psi / kt();
    return -std::copysign(eps_s() * kt() / L_D() * std::sqrt(2 * f2(u)), u);
  }
  double CsLow(double psi) const {  // both carriers follow
    const double u = psi / kt();
    if (std::fabs(u) < 1e-9) return eps_s() / L_D() * std::sqrt(1 + lambda());
    return eps_s() / L_D() * std::fabs(-std::expm1(-u) + lambda() * std::expm1(u)) /
           std::sqrt(2 * f2(u));
  }
  // The majority carriers follow, the minority carriers do not: the
  // small-signal potential obeys g'' = e^-u g (distance in L_D), whose
  // admittance y = -g'/g obeys the Riccati equation dy/du = (e^-u - y²)/√(2F²)
  // from the bulk (y = the equilibrium's own) up to the surface.
  double CsHigh(double psi) const {
    const double us = psi / kt(), u0 = 1e-4;
    if (us <= u0) return CsLow(psi);
    auto rhs = [&](double t, double y) {
      const double u = std::exp(t);
      return u * (std::exp(-u) - y * y) / std::sqrt(2 * f2(u));
    };
    double y = CsLow(u0 * kt()) * L_D() / eps_s(), t = std::log(u0);
    const int steps = 4000;
    const double h = (std::log(us) - t) / steps;
    for (int k = 0; k < steps; ++k, t += h) {
      const double k1 = rhs(t, y), k2 = rhs(t + h / 2, y + h / 2 * k1),
                   k3 = rhs(t + h / 2, y + h / 2 * k2), k4 = rhs(t + h, y + h * k3);
      y += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    return eps_s() / L_D() * y;
  }
  // V' (p frame) of surface potential ψ, traps included.
  double Gate(double psi) const {
    return V_FBp() + psi - (Qs(psi) - kC.elementary_charge * dit * psi) / cox();
  }
  double Psi(double vp) const {
    double lo = -3, hi = 3;
    for (int i = 0; i < 200; ++i) {
      const double mid = (lo + hi) / 2;
      (Gate(mid) < vp ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
  }
  double Sign() const { return type == 'p' ? 1 : -1; }
  // The real gate voltage where ψs = psi.
  double VoltageAt(double psi) const { return Sign() * Gate(psi); }

  struct Curve {
    std::vector<double> v, c, g;
  };
  // 501 points from -5 to +5 V, C of the device with relative Gaussian noise.
  Curve Sweep(bool high, double noise, unsigned seed, double from = -5, double to = 5,
              int points = 501) const {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0, 1);
    Curve out;
    for (int i = 0; i < points; ++i) {
      const double v = from + (to - from) * i / (points - 1);
      const double psi = Psi(Sign() * v);
      const double cs = high ? CsHigh(psi) : CsLow(psi) + cit();
      out.v.push_back(v);
      out.c.push_back(kArea * cox() * cs / (cox() + cs) * (1 + noise * gauss(random)));
    }
    return out;
  }
  // The high-frequency curve seen through a series resistance at `f`, as C
  // and G of the parallel model, with noise of `noise` |Y| on each part.
  Curve WithSeriesResistance(double rs, double f, double noise, unsigned seed) const {
    Curve out = Sweep(true, 0, seed);
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0, 1);
    const double w = 2 * M_PI * f;
    for (size_t i = 0; i < out.v.size(); ++i) {
      const std::complex<double> y = 1.0 / (rs + 1.0 / std::complex<double>(0, w * out.c[i]));
      const double e = noise * std::abs(y);
      out.c[i] = (y.imag() + e * gauss(random)) / w;
      out.g.push_back(y.real() + e * gauss(random));
    }
    return out;
  }
  // Curves at each of `frequencies` (C and G, parallel) with the traps as a
  // continuum that holes fill with τ = τ0 e^(qψs/kT): in parallel with Cs,
  // G = q Dit ln(1 + (ωτ)²)/(2τ) and C = q Dit atan(ωτ)/(ωτ).
  std::vector<Curve> WithTrapResponse(const std::vector<double>& frequencies, double tau0,
                                      double noise, unsigned seed) const {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0, 1);
    std::vector<double> v, psi, cs;
    for (int i = 0; i < 501; ++i) {
      v.push_back(-5 + 0.02 * i);
      psi.push_back(Psi(Sign() * v.back()));
      cs.push_back(CsHigh(psi.back()));
    }
    std::vector<Curve> out;
    for (double f : frequencies) {
      const double w = 2 * M_PI * f;
      Curve c;
      for (size_t i = 0; i < v.size(); ++i) {
        const double wt = w * tau0 * std::exp(psi[i] / kt());
        const std::complex<double> ys(cit() * std::log1p(wt * wt) / (2 * wt / w),
                                      w * (cs[i] + cit() * std::atan(wt) / wt));
        const std::complex<double> y =
            kArea / (1.0 / std::complex<double>(0, w * cox()) + 1.0 / ys);
        const double e = noise * std::abs(y);
        c.v.push_back(v[i]);
        c.c.push_back((y.imag() + e * gauss(random)) / w);
        c.g.push_back(y.real() + e * gauss(random));
      }
      out.push_back(std::move(c));
    }
    return out;
  }
};

}  // namespace cv::test
