#include "measured/delimited.h"
#include "measured/layouts/layout.h"

namespace cv {

extern const Layout kEcLabLayout, kIcCapLayout, kGamryLayout, kEasyExpertLayout, kChiLayout,
    kNovaLayout, kPsTraceLayout, kClariusLayout;

const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> layouts = {
      kEcLabLayout,
      kIcCapLayout,
      kGamryLayout,
      kEasyExpertLayout,
      kChiLayout,
      kNovaLayout,
      kPsTraceLayout,
      kClariusLayout,
      {"delimited", [](std::string_view) { return true; }, ParseDelimited},
  };
  return layouts;
}

namespace layout {

std::string_view Start(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  while (!head.empty() && (head.front() == '\n' || head.front() == '\r' || head.front() == ' ' ||
                           head.front() == '\t'))
    head.remove_prefix(1);
  return head;
}

bool HasLineStarting(std::string_view head, std::string_view prefix) {
  size_t pos = 0;
  while (pos < head.size()) {
    size_t end = head.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(pos, end - pos);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, prefix.size()) == prefix) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace layout
}  // namespace cv
