// Measured C-V files as instruments write them, read into curves: one per
// block of the file, per measuring frequency and per sweep direction, each
// with V and C in SI units and a note of how it was read. Free of Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measured/provenance.h"
#include "measured/table_block.h"
#include "measured/text_lines.h"

namespace cv {

// A curve's provenance (file, index, layout, frequency, direction, block, how
// C was had, scale) is its CurveProvenance.
struct MeasuredCurve : CurveProvenance {
  std::string encoding;              // "ISO-8859-1"
  std::vector<std::string> columns;  // the columns used: "Cp [nF]", "<Ewe>/V"
  Values voltage;                    // V
  Values capacitance;                // F, or F/m² when per_area
  Values conductance;                // S, parallel with C: with the parallel model, else empty
  bool per_area = false;
  std::optional<double> area;         // m², as the file states it
  std::optional<double> temperature;  // K, as the file states it
  size_t rows_dropped = 0;            // impedance rows without a C: frequency 0 (a potential
                                      // settling) or Z'' = 0
  std::vector<std::string> notes;     // what the reader passed over, in words
  Metadata metadata;                  // the file's header, then the block's
  double scale_shift = 0;             // V added to the measured potentials to put them on it
  // For a curve made from impedance spectra (unset otherwise): the spectra
  // that failed the Kramers-Kronig test, each at its potential (V, on the
  // curve's scale) with its C on this curve (NaN where it has none) and why
  // in words that name its file; among the points where `kk_kept`, else
  // left out of them.
  struct KkFailure {
    double potential = 0, capacitance = 0;
    std::string why;
  };
  std::optional<std::vector<KkFailure>> kk_failed;
  bool kk_kept = false;

  // "1 kHz, up, block ZCURVE": what tells this curve apart in its file.
  std::string Label() const;
};

// The tables of the file, by the first layout that claims its head, with the
// file's own area and temperature. Throws EInOutError where there is no row
// of numbers. Safe to call concurrently on different arguments.
FileTables TablesOf(TextLines& lines, const ReadOptions& options);

// Reads `text`, naming `file_name` in errors. Throws EInOutError naming the
// file, the line and the column of a field that cannot be read, or what is
// missing; never gives a file without curves. Safe to call concurrently.
std::vector<MeasuredCurve> ParseMeasured(std::string_view text, std::string_view file_name,
                                         const ReadOptions& options = {});

// Reads the file at `path` ("-": standard input) as a stream, so that a file
// that shrinks while it is read is an error and memory stays near the kept
// columns. EInOutError also when it cannot be read, when memory runs out, and
// for anything but a regular file when options.regular_files_only.
// Safe to call concurrently; standard input ("-") is one stream, for one caller at a time.
std::vector<MeasuredCurve> ReadMeasuredFile(const std::string& path,
                                            const ReadOptions& options = {});

}  // namespace cv
