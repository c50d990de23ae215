// Keysight B1500 EasyEXPERT CSV: "SetupTitle, …", "TestParameter, name,
// values" lines, then "DataName, VBias, C, G" and "DataValue, -5, 1e-11, …"
// rows. Each DataName starts a block (a run, or a step of the secondary
// sweep).
#include "measured/delimited.h"
#include "measured/layouts/layout.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

bool Claims(std::string_view head) {
  return layout::HasLineStarting(head, "DataName") &&
         (layout::HasLineStarting(head, "SetupTitle") ||
          layout::HasLineStarting(head, "TestParameter") ||
          layout::HasLineStarting(head, "DataValue"));
}

void Parse(TextLines& lines, FileTables& tables, const ReadOptions& options) {
  std::string_view line;
  std::vector<std::string_view> fields;
  Metadata metadata;
  size_t run = 0;
  while (lines.Next(line)) {
    const std::string_view t = TrimBlanks(line);
    if (t.empty()) continue;
    const Separator sep = SeparatorOf(t);
    SplitFields(t, sep, fields);
    if (fields.empty()) continue;
    if (fields[0] == "DataName") {
      Block block;
      block.names_line = lines.LineNumber();
      block.label = "run " + std::to_string(++run);
      block.metadata = metadata;
      std::vector<std::string> names(fields.begin() + 1, fields.end());
      std::vector<std::string_view> views(names.begin(), names.end());
      ChooseColumns(block, views, {}, options, lines.File());
      // Rows are "DataValue, …": skip the first field.
      ReadRows(lines, block, sep, 1, options);
      if (block.Rows() > 0) tables.blocks.push_back(std::move(block));
      continue;
    }
    if (fields[0] == "DataValue")
      throw EInOutError(lines.File() + ":" + std::to_string(lines.LineNumber()) +
                        ": a DataValue row before any DataName row");
    std::string value;
    for (size_t i = 2; i < fields.size(); ++i)
      value += (i > 2 ? ", " : "") + std::string(fields[i]);
    if (fields.size() >= 2) {
      const std::string key =
          fields[0] == "TestParameter" || fields[0] == "MetaData" || fields[0] == "AnalysisSetup"
              ? std::string(fields[1])
              : std::string(fields[0]);
      metadata.emplace_back(key, fields[0] == "TestParameter" || fields[0] == "MetaData"
                                     ? value
                                     : std::string(fields[1]));
    }
    if (run == 0) tables.metadata = metadata;
  }
}

}  // namespace

extern const Layout kEasyExpertLayout{"B1500 EasyEXPERT CSV", Claims, Parse};

}  // namespace cv
