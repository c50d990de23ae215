#include "measured/bulk_rows.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <semaphore>
#include <thread>

#include "measured/delimited.h"

namespace cv {
namespace {

// Read ahead this far: enough for each thread to have a millisecond of work,
// and a buffer small enough to stay in cache, since fresh pages are dear.
constexpr size_t kAhead = size_t{1} << 20;
// The first share of a table is small and the next ones grow: a file of
// thousands of short blocks must not read (and give back) a megabyte each.
constexpr size_t kFirstAhead = size_t{16} << 10;
// Below this, handing half to the second thread costs more than it saves.
constexpr size_t kSplitAt = size_t{128} << 10;

// Whether `text` is ASCII with every CR before an LF: then its lines are
// read straight from it, a CR LF being a line end like an LF. (A line
// without its end that is not plain needs Next()'s decoding.)
bool PlainText(std::string_view text) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    high |= w;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  if (high & 0x8080808080808080ull) return false;
  for (const char *cr = text.data(), *end = cr + text.size();
       (cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<size_t>(end - cr)))); ++cr)
    if (cr + 1 == end || cr[1] != '\n') return false;
  return true;
}

// How far one thread got through its share of whole lines.
struct Progress {
  size_t bytes = 0, lines = 0;
  bool whole = false;  // it read every line of its share
};

// Line by line, for text with other bytes than plain ASCII: a line that
// needs decoding stops the share.
Progress ReadLines(std::string_view text, RowReader& reader, bool decimal_comma,
                   std::vector<Values>& out) {
  Progress done;
  std::vector<std::string_view> fields;
  RowReader::Failure why;
  while (done.bytes < text.size()) {
    const char* start = text.data() + done.bytes;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', text.size() - done.bytes));
    std::string_view line(start, static_cast<size_t>(lf - start));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineBytes || !PlainText(line)) return done;
    const std::string_view trimmed = TrimBlanks(line);
    if (!trimmed.empty() && trimmed.front() != '#' &&
        reader.ReadLine(trimmed, decimal_comma, out, fields, why) != RowReader::Outcome::Row)
      return done;
    done.bytes = static_cast<size_t>(lf - text.data()) + 1;
    ++done.lines;
  }
  done.whole = true;
  return done;
}

// Reads a share of whole lines: straight from the text where it is plain,
// else line by line.
Progress ReadShare(std::string_view text, RowReader& reader, bool decimal_comma,
                   std::vector<Values>& out) {
  if (!reader.ServesPlain(decimal_comma) || !PlainText(text))
    return ReadLines(text, reader, decimal_comma, out);
  Progress done;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* line = begin;
  while (line < end) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    const char* stop =
        (*p == '\n' || *p == '\r' || *p == '#') ? nullptr : reader.ReadPlain(p, end, out);
    if (!stop) {
      // A blank line, a comment, or a row the plain way cannot read: the
      // line-by-line way takes it and says whether to go on.
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const Progress one = ReadLines(
          text.substr(static_cast<size_t>(line - begin), static_cast<size_t>(lf - line) + 1),
          reader, decimal_comma, out);
      if (!one.whole) break;
      stop = lf;
    }
    if (*stop == '\r') ++stop;
    if (stop - line > static_cast<std::ptrdiff_t>(kMaxLineBytes)) {
      // Too long for a line: Next() says so. (Its values are taken back.)
      for (auto& column : out) column.pop_back();
      break;
    }
    line = stop + 1;
    ++done.lines;
    done.bytes = static_cast<size_t>(line - begin);
  }
  done.whole = line == end;
  return done;
}

// A second thread that runs one job at a time, so that a long file does not
// start a thread for every block.
class Helper {
 public:
  Helper() : thread_([this] { Loop(); }) {}
  ~Helper() {
    job_ = nullptr;
    go_.release();
    thread_.join();
  }
  // Starts `job` on the helper; Wait() before starting another.
  void Start(std::function<void()> job) {
    job_ = std::move(job);
    failed_ = nullptr;
    go_.release();
  }
  // Waits for the job; rethrows what it threw when `rethrow`.
  void Wait(bool rethrow) {
    done_.acquire();
    if (rethrow && failed_) std::rethrow_exception(failed_);
  }

 private:
  void Loop() {
    while (true) {
      go_.acquire();
      if (!job_) return;
      try {
        job_();
      } catch (...) {
        failed_ = std::current_exception();
      }
      done_.release();
    }
  }
  std::function<void()> job_;
  std::exception_ptr failed_;
  std::binary_semaphore go_{0}, done_{0};
  std::thread thread_;
};

}  // namespace

size_t ReadPlainRows(TextLines& lines, RowReader& reader, bool decimal_comma,
                     std::vector<Values>& out) {
  static const bool two_cores = std::thread::hardware_concurrency() >= 2;
  size_t passed = 0;
  // Two blocks in turn: the next one is read in while the helper still
  // parses its half of this one.
  // (Views into them stay valid as they take turns, which a swap of short
  // strings would not keep.)
  std::string storage[2];
  int current = 0;
  size_t ahead = kFirstAhead;
  std::string_view text = lines.TakeWholeLines(storage[current], ahead);
  std::optional<Helper> helper;
  std::vector<Values> second(out.size());
  while (!text.empty()) {
    if (!two_cores || text.size() < kSplitAt) {
      const Progress p = ReadShare(text, reader, decimal_comma, out);
      lines.PassLines(p.lines);
      passed += p.lines;
      if (!p.whole) {
        lines.GiveBack(text.substr(p.bytes));
        return passed;
      }
      ahead = std::min(ahead * 8, kAhead);
      text = lines.TakeWholeLines(storage[current], ahead);
      continue;
    }
    // The second half starts after the line end nearest the middle; its
    // thread has no row above its first, so it carries no frequency down.
    const size_t middle = text.find('\n', text.size() / 2) + 1;
    RowReader other = reader;
    other.ForgetCarried();
    for (auto& column : second) column.clear();
    Progress later;
    if (!helper) helper.emplace();
    helper->Start([&] { later = ReadShare(text.substr(middle), other, decimal_comma, second); });
    Progress p;
    std::string_view next;
    try {
      p = ReadShare(text.substr(0, middle), reader, decimal_comma, out);
      if (p.whole) next = lines.TakeWholeLines(storage[1 - current], kAhead);
    } catch (...) {
      helper->Wait(false);
      throw;
    }
    helper->Wait(p.whole);
    lines.PassLines(p.lines);
    passed += p.lines;
    if (!p.whole) {
      lines.GiveBack(text.substr(p.bytes));
      return passed;
    }
    for (size_t k = 0; k < out.size(); ++k)
      out[k].insert(out[k].end(), second[k].begin(), second[k].end());
    reader.CarryFrom(other);
    lines.PassLines(later.lines);
    passed += later.lines;
    if (!later.whole) {
      // The line the helper stopped at is looked at again, by this thread.
      lines.GiveBack(next);
      lines.GiveBack(text.substr(middle + later.bytes));
      next = lines.TakeWholeLines(storage[1 - current], kAhead);
    }
    current = 1 - current;
    text = next;
  }
  return passed;
}

}  // namespace cv
