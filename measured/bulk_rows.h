// The fast way through the long run of rows that makes up most of a large
// file: whole lines straight from the buffer, split between two threads.
#pragma once

#include <vector>

#include "measured/row_reader.h"
#include "measured/text_lines.h"

namespace cv {

// Reads the rows that come next in `lines` into `out` for as long as they are
// plain: ASCII, LF or CRLF ends, each a row that `reader` reads whole. Stops
// before the first line that is not, leaving it to Next() (and to the
// line-by-line reader's messages). Returns the lines passed over.
// Safe to call concurrently on different arguments.
size_t ReadPlainRows(TextLines& lines, RowReader& reader, bool decimal_comma,
                     std::vector<Values>& out);

}  // namespace cv
