// The inflection of one C-f curve: the frequency f0 = ω0/2π at which a
// trap stops following the test signal, where -dC/d ln ω peaks and
// C = C_hf + ΔC / (1 + (ω/ω0)²) turns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "measured/huge_pages.h"

namespace cv {

struct Inflection {
  double f0 = 0, f0_stderr = 0;  // Hz
  double c_hf = 0, dc = 0;       // F: C above the step, and the step
  // The peak of G/ω, where G is given and peaks inside the fitted range, Hz.
  std::optional<double> f0_g;
  // "fit" (the step fitted around the derivative's peak), "derivative" (the
  // peak itself, where the fit fails), "" (neither).
  std::string method;
  // f0 found, its step significant and its peak inside the measured range:
  // only such inflections enter an Arrhenius plot.
  bool in_window = false;
  std::string why;       // why not, in words
  Values minus_f_dc_df;  // -f dC/df at each frequency (= -dC/d ln ω), F
};

// The derivative -dC/d ln f at each point, from a local quadratic over a
// third of a decade (two neighbours at least on each side where it has
// them). `f` ascending, > 0. Safe to call concurrently.
Values MinusFDcDf(const Values& f, const Values& c);

// The inflection of C(f) (`f` ascending, > 0; `g` the conductance or empty):
// the step C_hf + ΔC/(1 + (f/f0)²) fitted by least squares within 1.1
// decades of the derivative's largest peak, f0's standard error from the
// fit. A step under 5 of its standard errors or under 2 % of C, a
// derivative without a peak inside the range, or a centre within 0.2
// decades of either end, is not in the window.
// Safe to call from several threads at once, as FindSteps.
Inflection FindInflection(const Values& f, const Values& c, const Values& g);

// Every step of C(f) in the window, by f0 ascending: one per peak of the
// derivative inside the range that reaches a tenth of the largest, each
// fitted as FindInflection fits the largest (their minus_f_dc_df left
// empty). A curve with two traps inside the range gives two. Safe to call concurrently.
std::vector<Inflection> FindSteps(const Values& f, const Values& c, const Values& g);

}  // namespace cv
