// One row of a block: its fields split and read into the kept columns, with
// the columns' scales and a frequency carried down to rows that leave it
// empty. The line-by-line reader and the bulk reader share it, so a row means
// the same to both.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "measured/fields.h"
#include "measured/table_block.h"

namespace cv {

// Reads the rows of one block: one object for one thread at a time.
class RowReader {
 public:
  // For the kept columns of `block` in rows split by `sep`, of which the
  // first `skip` fields are not data.
  RowReader(const Block& block, Separator sep, size_t skip, const ReadOptions& options);

  // Missing: a row of the table whose first value was not measured (NaN,
  // inf), which is an error where a line of text would not be.
  enum class Outcome { Row, NotARow, Missing, Fault };
  // Why a line was no row, or which column failed.
  struct Failure {
    NumberParse lead = NumberParse::Ok;  // how the row's first field read
    size_t column = 0;                   // the kept column that failed
    bool missing = false;                // its field is absent or empty
    NumberParse parse = NumberParse::Ok;
    std::string_view field;
    bool beyond_names = false;  // a value in a field the names row has not
  };

  // Splits a trimmed, non-empty line into `fields` as rows are split.
  void Split(std::string_view trimmed, std::vector<std::string_view>& fields) const;
  // Reads split `fields` with `decimal_comma`: a row appends one value to
  // each of `out`'s columns; otherwise nothing is appended and `why` says
  // what was wrong. A frequency left empty takes the one above it; with none
  // above, the row is a Fault.
  Outcome Read(const std::vector<std::string_view>& fields, bool decimal_comma,
               std::vector<Values>& out, Failure& why);
  // Reads a trimmed, non-empty line as Split() and Read() would, straight
  // from its text where it is a plain row of numbers; `fields` is scratch.
  Outcome ReadLine(std::string_view trimmed, bool decimal_comma, std::vector<Values>& out,
                   std::vector<std::string_view>& fields, Failure& why);
  // Reads the line at `p`, which ends at `end` or at a CR or LF before it,
  // straight from its text where it is a plain row of numbers (no quotes,
  // units, decimal comma, or empty or odd field): then where the line ends;
  // else nullptr, with nothing read, for Split() and Read() to sort out.
  // Blanks at the start are the caller's to pass over.
  const char* ReadPlain(const char* p, const char* end, std::vector<Values>& out);
  // Whether ReadPlain() can serve rows with `decimal_comma`.
  bool ServesPlain(bool decimal_comma) const { return plain_ && !decimal_comma; }
  // Forgets the frequency carried down, as for rows read from the middle of
  // a file by another thread, which has no row above.
  void ForgetCarried() { have_last_.assign(have_last_.size(), false); }
  // Takes over what `other`, which read the rows after this one's, carries.
  void CarryFrom(const RowReader& other);
  size_t Columns() const { return index_.size(); }
  // The 1-based field of kept column `k`, for messages.
  size_t FieldNumber(size_t k) const { return index_[k] - skip_ + 1; }

 private:
  // Appends the row read to `out` and carries its frequency down.
  void Commit(std::vector<Values>& out) {
    for (size_t k = 0; k < row_.size(); ++k) {
      if (fill_[k]) {
        last_[k] = row_[k];
        have_last_[k] = true;
      }
      out[k].push_back(row_[k]);
    }
  }

  Separator sep_;
  char sep_char_;                     // 0 for blanks
  std::vector<int> column_of_field_;  // the kept column a field goes to, or -1
  bool plain_ = true;                 // no field goes to two columns
  size_t skip_, limit_;
  // The names row's fields (0: unknown), and how many fields a row is split into.
  size_t names_fields_ = 0, split_limit_ = 0;
  std::vector<size_t> index_;  // each column's field, counting the skipped ones
  std::vector<double> scale_, last_, row_;
  std::vector<char> fill_, have_last_;
  std::vector<Role> role_;
};

}  // namespace cv
