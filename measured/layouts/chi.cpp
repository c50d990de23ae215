// CH Instruments text export: a date line, the technique ("A.C. Impedance",
// "Impedance - Potential"), "Instrument Model:  CHI660E", parameter lines
// ("Init E (V) = 0.848"), then "Potential/V, Z'/ohm, Z"/ohm, …" and rows.
// The rows are a delimited table; the parameters are metadata.
#include "measured/delimited.h"
#include "measured/layouts/layout.h"

namespace cv {
namespace {

bool Claims(std::string_view head) {
  const size_t at = head.substr(0, 4096).find("Instrument Model:");
  return at != std::string_view::npos && head.substr(at, 40).find("CHI") != std::string_view::npos;
}

}  // namespace

extern const Layout kChiLayout{"CH Instruments text", Claims, ParseDelimited};

}  // namespace cv
