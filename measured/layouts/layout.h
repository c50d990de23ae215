// A file layout: a test of a file's first bytes ("is this mine?") and a parse
// of its lines into tables. The registry asks each in turn; the plain
// delimited table takes whatever none claims.
#pragma once

#include <string_view>
#include <vector>

#include "measured/table_block.h"
#include "measured/text_lines.h"

namespace cv {

struct Layout {
  const char* name;
  // Whether `head`, the first decoded bytes of a file, is this layout's.
  bool (*claims)(std::string_view head);
  // Reads every line into `tables`; throws EInOutError naming file and line.
  void (*parse)(TextLines& lines, FileTables& tables, const ReadOptions& options);
};

// The layouts in the order they are asked, the delimited table last.
const std::vector<Layout>& Layouts();

// Helpers the layouts share.
namespace layout {
// The head without a leading byte order mark or blank lines.
std::string_view Start(std::string_view head);
// Whether `head` has a line that starts with `prefix` (after blanks).
bool HasLineStarting(std::string_view head, std::string_view prefix);
}  // namespace layout

}  // namespace cv
