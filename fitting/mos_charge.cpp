#include "fitting/mos_charge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "fitting/local_fits.h"

namespace cv::mos_charge {

double F2(double u, double lambda) {
  return std::expm1(-u) + u + lambda * (std::expm1(u) - u);
}
double G(double u, double lambda) {
  return std::copysign(std::sqrt(2 * std::max(0.0, F2(u, lambda))), u);
}
double GPrime(double u, double lambda) {
  if (std::fabs(u) < 1e-6) return std::sqrt(1 + lambda);
  return (-std::expm1(-u) + lambda * std::expm1(u)) / G(u, lambda);
}

// Cs L_D/εs of the high-frequency curve at u > 0: the majority carriers
// follow the signal, the minority carriers stay where they are. The
// small-signal potential g obeys g'' = e^-u g (distance in L_D); with u as
// the variable, from the bulk (where g is the equilibrium's own derivative)
// to the surface, by RK4 in ln u.
double HighFrequencyGPrime(double us, double lambda) {
  constexpr double u0 = 1e-4;
  if (us <= u0) return GPrime(us, lambda);
  auto d = [&](double u) { return std::sqrt(2 * F2(u, lambda)); };
  auto du = [&](double u) { return (-std::expm1(-u) + lambda * std::expm1(u)) / d(u); };
  // State (g, dg/dt), t = ln u.
  auto rhs = [&](double t, const std::array<double, 2>& s) -> std::array<double, 2> {
    const double u = std::exp(t), D = d(u);
    const double ratio = u * du(u) / D, source = std::exp(-u) * u * u / (D * D);
    return {s[1], s[1] * (1 - ratio) + source * s[0]};
  };
  const double t0 = std::log(u0), t1 = std::log(us);
  const int steps = std::max(20, static_cast<int>(std::ceil((t1 - t0) / 0.02)));
  const double h = (t1 - t0) / steps;
  std::array<double, 2> s{d(u0), u0 * du(u0)};
  double t = t0;
  for (int k = 0; k < steps; ++k, t += h) {
    const auto k1 = rhs(t, s);
    const auto k2 = rhs(t + h / 2, {s[0] + h / 2 * k1[0], s[1] + h / 2 * k1[1]});
    const auto k3 = rhs(t + h / 2, {s[0] + h / 2 * k2[0], s[1] + h / 2 * k2[1]});
    const auto k4 = rhs(t + h, {s[0] + h * k3[0], s[1] + h * k3[1]});
    s[0] += h / 6 * (k1[0] + 2 * k2[0] + 2 * k3[0] + k4[0]);
    s[1] += h / 6 * (k1[1] + 2 * k2[1] + 2 * k3[1] + k4[1]);
  }
  return d(us) * s[1] / (us * s[0]);
}

namespace {

// Maserjian's line takes Cs ∝ e^(-qψs/2kT); the exact charge bends it near
// flat band: y Cs = √(q/2kT) h, h = √(2|G''|/G') → 1 in deep accumulation.
// h against ln(Cs L_D/εs), for u from -40 to -0.5, built once.
struct Bend {
  std::vector<double> log_cs, h;
};

const Bend& BendTable() {
  static const Bend table = [] {
    Bend b;
    for (int i = 800; i >= 0; --i) {
      const double u = -40 + 39.5 * i / 800;
      const double g = -std::sqrt(2 * (std::expm1(-u) + u)), nn = -std::expm1(-u);
      const double g1 = nn / g, g2 = std::exp(-u) / g - nn * nn / (g * g * g);
      b.log_cs.push_back(std::log(g1));
      b.h.push_back(std::sqrt(2 * std::fabs(g2) / g1));
    }
    return b;
  }();
  return table;
}

}  // namespace

double BendAt(double cs_normalised) {
  const Bend& b = BendTable();
  const double x = std::log(cs_normalised);
  if (!(x > b.log_cs.front())) return b.h.front();
  if (x >= b.log_cs.back()) return 1;
  return Interpolate(b.log_cs, b.h, x);
}

}  // namespace cv::mos_charge
