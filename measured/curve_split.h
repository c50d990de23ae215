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
// frequency; groups in order of first appearance), then splits each group
// where the voltage turns back by more than 0.1 % of its span: a turn ends
// one sweep and starts the next, a jump back to a new start that goes on the
// same way starts a repeated sweep. Without `by_direction`, each group is one
// part of all its rows in voltage order, direction "sorted".
std::vector<CurvePart> SplitCurves(std::span<const double> voltage,
                                   std::span<const double> frequency, bool by_direction = true);

}  // namespace cv
