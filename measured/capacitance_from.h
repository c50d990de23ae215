// From what a block holds to C: the capacitance columns as given, or C from
// impedance (Z', Z'' in either sign convention, or |Z| and phase) with the
// frequency, by the series model Cs = -1/(ωZ'') or the parallel model
// Cp = -Z''/(ω|Z|²), after taking a known series resistance off Z'. Cp with
// G, D or Rp and Cs with Rs or D become impedance when a model is asked for.
#pragma once

#include <string>
#include <vector>

#include "measured/table_block.h"

namespace cv {

// One block's points, in file order.
struct BlockPoints {
  Values voltage, capacitance, frequency;  // frequency empty: unknown
  Values conductance;                      // S, by the parallel model; else empty
  Values temperature;                      // K, from a column; empty without one
  std::string c_from;
  std::vector<std::string> columns;
  std::vector<std::string> notes;  // how units were decided, for the curves' notes
  bool per_area = false;
  bool voltage_from_header = false;  // one potential for the block, from its header
  size_t rows_dropped = 0;           // at frequency 0, or with Z'' = 0
};

// Converts `block`. Throws EInOutError naming `file` and the block's names
// line when the block holds no capacitance, no voltage, or a unit-less
// capacitance whose typical (median) value cannot be farads of a junction
// (|C| >= 1e-3 F).
// The block's columns may be moved out. Safe to call concurrently on different arguments.
BlockPoints CapacitanceFrom(Block& block, const FileTables& tables, const ReadOptions& options,
                            const std::string& file);

}  // namespace cv
