// Keithley 4200 Clarius CSV: the columns are named after the measured
// quantity and the terminals, "DCV_AB", "Cp_AB", "Gp_AB", "Cs_AB", "D_AB",
// "F_AB"; otherwise a delimited table.
#include "measured/delimited.h"
#include "measured/layouts/layout.h"

namespace cv {
namespace {

bool Claims(std::string_view head) {
  const std::string_view s = head.substr(0, 4096);
  return s.find("DCV_") != std::string_view::npos &&
         (s.find("Cp_") != std::string_view::npos || s.find("Cs_") != std::string_view::npos);
}

}  // namespace

extern const Layout kClariusLayout{"Keithley 4200 Clarius CSV", Claims, ParseDelimited};

}  // namespace cv
