// PalmSens PSTrace CSV (often UTF-16 with a byte order mark): a
// "Date and time measurement:" line, then one sub-table per potential, each
// with its potential in a line of its own ("E dc (V): 0.1" or "Potential: 0.1 V")
// and a names row; a sub-table without a voltage column takes that potential.
#include "measured/delimited.h"
#include "measured/layouts/layout.h"

namespace cv {
namespace {

bool Claims(std::string_view head) {
  const std::string_view s = head.substr(0, 4096);
  return s.find("Date and time measurement") != std::string_view::npos ||
         layout::Start(s).substr(0, 7) == "PSTrace";
}

}  // namespace

extern const Layout kPsTraceLayout{"PalmSens PSTrace CSV", Claims, ParseDelimited};

}  // namespace cv
