// Metrohm Autolab NOVA ASCII/CSV export: a names row that starts with
// "Index" and names "Frequency (Hz)", "Z' (Ω)", "-Z'' (Ω)", …, ";" separators
// with decimal commas (or tabs); the index restarts at each potential.
#include "measured/delimited.h"
#include "measured/layouts/layout.h"

namespace cv {
namespace {

bool Claims(std::string_view head) {
  const std::string_view s = layout::Start(head);
  return (s.substr(0, 6) == "Index;" || s.substr(0, 6) == "Index\t" ||
          s.substr(0, 6) == "Index,") &&
         s.substr(0, 4096).find("Frequency") != std::string_view::npos;
}

}  // namespace

extern const Layout kNovaLayout{"Metrohm NOVA", Claims, ParseDelimited};

}  // namespace cv
