// Tables of rows of numbers: choosing their columns and reading their rows,
// which every text layout shares, and the plain delimited-table layout built
// on them (an optional "key: value" header, a names row, an optional units row).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "measured/fields.h"
#include "measured/table_block.h"
#include "measured/text_lines.h"

namespace cv {

// Chooses and describes the block's columns from the header cells (`units`
// may be empty) and the options. Throws EInOutError naming the file and the
// names line when a needed column's unit is unknown.
// Safe to call concurrently on different arguments.
void ChooseColumns(Block& block, const std::vector<std::string_view>& names,
                   const std::vector<std::string_view>& units, const ReadOptions& options,
                   const std::string& file);

// Reads rows into the block's kept columns until a line that is not a row of
// numbers (given back to `lines`) or the end. `skip` leading fields of each
// row are not data ("DataValue"). The first row's fields set the decimal
// separator. Throws EInOutError naming file, line and column.
// Safe to call concurrently on different arguments.
void ReadRows(TextLines& lines, Block& block, Separator sep, size_t skip,
              const ReadOptions& options);

// The plain delimited layout: blocks of header lines and rows, one after
// another (sub-tables). `layout` names it in the result.
// Safe to call concurrently on different arguments.
void ParseDelimited(TextLines& lines, FileTables& tables, const ReadOptions& options);

}  // namespace cv
