// An independent model of the program's arithmetic, for differential tests:
// GNU MPFR emulating the x87 extended format for every intermediate and the
// double format for every store, with faults decided from exact results.
// Shares no code with the program.
#pragma once

#include <string>
#include <vector>

namespace ref {

struct Inputs {
  double n, eps, vbi, a, q;
};

// Everything a sweep does, as text lines ("C v,c", "R v,r", "notice TEXT"),
// the fault ("" or the exception class), and the three fields it writes.
struct SweepTrace {
  std::vector<std::string> events;
  std::string fault;
  double bias_voltage, capacitance, inverse_square;
};

// Runs the sweep on the model. The three fields start as `initial`.
SweepTrace Sweep(const Inputs& in, double initial);

// What a text converts to: the double's shortest text, or an exception class.
std::string Convert(const std::string& text, char separator);

// Shortest text that reads back as `x`.
std::string Repr(double x);

}  // namespace ref
