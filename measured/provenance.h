// Where a curve, a spectrum or a result made of them came from: one record,
// carried by each and written by one writer (report/provenance_report.h), so
// that every output names its source the same way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace cv {

// A spectrum's or a curve's place in its file.
struct Provenance {
  std::string file;
  size_t index = 1;    // 1-based, in file order
  std::string layout;  // "EC-Lab .mpt", "Gamry .DTA"
};

// A C-V curve's: what tells it apart in its file and how its C was had.
struct CurveProvenance : Provenance {
  std::optional<double> frequency;  // Hz, where the file says
  std::string direction;            // "up", "down", or "" for one point
  std::string block;                // "" for a file of one block
  std::string c_from;               // "C", "Cp", "Cs", "series", "parallel", "circuit"
  std::string circuit, ceff;        // with c_from "circuit": "rq", "brug"
  std::string scale;                // the potentials' scale: "" as measured, "SHE", "RHE"
};

}  // namespace cv
