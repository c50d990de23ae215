// The tables a layout finds in a file, before any conversion: the kept
// columns of each block with their meaning and units, and what the file and
// the block say about themselves.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "measured/column_names.h"
#include "measured/huge_pages.h"

namespace cv {

using Metadata = std::vector<std::pair<std::string, std::string>>;

// How C comes from what a file holds, where it holds impedance.
enum class CapacitanceModel { AsGiven, Series, Parallel };

struct ReadOptions {
  // 1-based voltage and capacitance columns; overrides the names.
  std::optional<std::pair<int, int>> columns;
  // Unset: C as the file gives it, and the series model for impedance.
  std::optional<CapacitanceModel> model;
  // A known series resistance, Ω, taken off Z' first.
  double series_resistance = 0;
  // Units for columns that give none ("pF" as 1e-12, "mV" as 1e-3).
  std::optional<double> capacitance_unit, voltage_unit;
  // Refuse anything but regular files (a FIFO would block the caller).
  bool regular_files_only = false;
  // Set from another thread to stop a read at its next chunk (EInOutError).
  const std::atomic<bool>* cancel = nullptr;
  // Every row through the line reader, on one thread, as the bulk reader is
  // checked against.
  bool line_by_line = false;
  // One curve per frequency with its points in voltage order, whichever way
  // they were swept: for files written in no sweep order.
  bool sorted_by_voltage = false;
};

// One table of rows: only the columns that are used are kept.
struct Block {
  std::string label;  // "" or what tells it apart: "ICCAP_VAR freq=1e6", "ZCURVE"
  Metadata metadata;  // the block's own lines
  std::vector<ColumnInfo> columns;
  std::vector<size_t> field_index;  // each kept column's 0-based field in a row
  std::vector<Values> values;
  size_t names_line = 0, first_line = 0;
  std::string names_text;  // the names row as written, where no units row follows it
  // Fields of the names row split as the rows are (trailing empty ones not
  // counted); 0 where unknown. A row with more is refused, never read shifted.
  size_t names_fields = 0;
  // Columns of a known meaning passed over for a unit not known ("Z'' (Ohm m3)").
  std::vector<std::string> unknown_units;
  bool decimal_comma = false;
  // Lines of text between rows that name no columns ("Compliance reached"):
  // passed over, the first kept for the note that says so.
  size_t text_lines = 0, first_text_line = 0;
  std::string first_text;
  // What else the reader passed over or supplied, in words.
  std::vector<std::string> notes;

  // The kept column with `role`, or -1.
  int Find(Role role) const {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i].role == role) return static_cast<int>(i);
    return -1;
  }
  size_t Rows() const { return values.empty() ? 0 : values[0].size(); }
};

struct FileTables {
  std::string layout;
  Metadata metadata;
  std::optional<double> area, temperature;  // m², K
  std::vector<Block> blocks;
};

}  // namespace cv
