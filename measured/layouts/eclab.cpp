// BioLogic EC-Lab ASCII export (.mpt): "EC-Lab ASCII FILE", then
// "Nb header lines : N"; the N-th line names the tab-separated columns with
// "/" units ("freq/Hz", "Re(Z)/Ohm", "-Im(Z)/Ohm", "<Ewe>/V", "Cs/µF").
#include <charconv>

#include "measured/delimited.h"
#include "measured/layouts/layout.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

bool Claims(std::string_view head) {
  const std::string_view s = layout::Start(head);
  return s.substr(0, 17) == "EC-Lab ASCII FILE" || s.substr(0, 17) == "EC-LAB ASCII FILE";
}

void Parse(TextLines& lines, FileTables& tables, const ReadOptions& options) {
  std::string_view line;
  size_t header_lines = 0;
  Block block;
  std::string names_text;
  while (lines.Next(line)) {
    const size_t n = lines.LineNumber();
    if (n == 2) {
      const size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        std::from_chars(value.data(), value.data() + value.size(), header_lines);
      }
      if (header_lines < 3 || header_lines > 100000)
        throw EInOutError(lines.File() + ":2: no 'Nb header lines : N' line");
      continue;
    }
    if (n == 1) continue;
    if (n < header_lines) {
      if (!TrimBlanks(line).empty()) block.metadata.push_back(SplitMetadata(TrimBlanks(line)));
      continue;
    }
    names_text = std::string(line);
    block.names_line = n;
    break;
  }
  if (names_text.empty()) throw EInOutError(lines.File() + ": the header ends before the names");
  std::vector<std::string_view> names;
  SplitFields(names_text, Separator::Tab, names);
  tables.metadata = block.metadata;
  ChooseColumns(block, names, {}, options, lines.File());
  ReadRows(lines, block, Separator::Tab, 0, options);
  if (lines.Next(line))
    throw EInOutError(lines.File() + ":" + std::to_string(lines.LineNumber()) + ": " +
                      QuoteField(line) + " is not a row of numbers");
  tables.blocks.push_back(std::move(block));
}

}  // namespace

extern const Layout kEcLabLayout{"EC-Lab .mpt", Claims, Parse};

}  // namespace cv
