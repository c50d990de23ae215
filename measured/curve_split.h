// A block's points split into curves: one per measuring frequency, and within
// it one per monotonic run of the voltage (a sweep up, a sweep down).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cv {

struct CurvePart {
  std::optional<double> frequency;
  std::string direction;     // "up", "down", "sorted", "" for a single point
  std::vector<size_t> rows;  // indices into the block's points, in file order
  bool all = false;          // every point in file order; `rows` left empty
};

// Groups rows by frequency (values within 0.1 % of each other are one
// frequency; groups in order of first appearance), cuts each group where the
// temperature (when given, one per row) jumps to a new set point, then splits
// each run where the voltage turns back by more than 0.1 % of its span: a
// turn ends one sweep and starts the next, a jump back to a new start that
// goes on the same way starts a repeated sweep. Without `by_direction`, each
// run is one part of all its rows in voltage order, direction "sorted".
// Safe from any thread.
std::vector<CurvePart> SplitCurves(std::span<const double> voltage,
                                   std::span<const double> frequency, bool by_direction = true,
                                   std::span<const double> temperature = {});

// Whether `voltage` (in file order) is swept rather than one bias with an
// instrument's noise on it: a span over 1 mV that is over 50 mV or many of
// its typical steps (0.3 mV of noise about 0 V is one bias). Safe to call concurrently.
bool VoltageSwept(std::span<const double> voltage);

}  // namespace cv
