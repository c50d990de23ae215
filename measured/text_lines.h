// Lines of a measured file as UTF-8 text, whatever its encoding and line
// ends: UTF-8 with or without a byte order mark, UTF-16LE/BE with one, and
// ISO-8859-1/CP1252 line by line where a line is not valid UTF-8; LF, CRLF
// and CR. Reads in chunks, so memory stays bounded by the longest line.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace cv {

// The longest line a measured file may have; a longer one is an error, so
// that /dev/zero or a 100 MB line cannot take all memory.
inline constexpr size_t kMaxLineBytes = size_t{1} << 20;

// The lines of one file, read in order: one object for one thread at a time
// (the cancel flag may be set from another).
class TextLines {
 public:
  // Lines of `text` in memory; `file` names it in errors.
  TextLines(std::string_view text, std::string file);
  // Lines read from the open descriptor `fd` (not closed here). When
  // `expected_size` is given, reaching the end before that many bytes means
  // the file shrank while it was read: an error, not a short file.
  TextLines(int fd, std::string file, long long expected_size = -1);

  // A flag that, once set, ends the read at the next chunk with EInOutError.
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;

  // The next line, without its end, as UTF-8; false at the end of the file.
  // Throws EInOutError for a line over kMaxLineBytes or a read error. The
  // view stays valid until the next call.
  bool Next(std::string_view& line);
  // Gives the last line back, so that the next Next() returns it again.
  void Unread() {
    unread_ = true;
    --line_number_;
  }
  // Hands over the whole lines that come next, each ending in LF and none
  // yet returned, after reading ahead until about `ahead` bytes wait (or the
  // end), about `ahead` bytes of them (one line at least): they move into
  // `storage` (whose memory the reader takes in exchange), and the view of
  // them in it is returned. Empty when no whole
  // line waits. Lines are as the text has them, CRs and all; the caller
  // counts those it reads with PassLines() and gives back the rest with
  // GiveBack(). Not after Unread().
  std::string_view TakeWholeLines(std::string& storage, size_t ahead);
  // Puts `text`, taken earlier, back in front of what is still to be read.
  void GiveBack(std::string_view text) { text_.insert(begin_, text); }
  // Counts `lines` read from taken text, for LineNumber().
  void PassLines(size_t lines) { line_number_ += lines; }
  // The 1-based number of the line Next() returned last.
  size_t LineNumber() const { return line_number_; }
  // Up to the first 64 KiB of the text as decoded so far, for telling a
  // layout by its first bytes; call before the first Next().
  std::string_view Head();
  // "UTF-8", "UTF-8 with BOM", "UTF-16LE", "UTF-16BE", "ISO-8859-1" or
  // "ASCII": what the lines read so far were in.
  std::string Encoding() const;
  const std::string& File() const { return file_; }
  // The bytes not yet returned of text in memory or a file of known size
  // (those buffered only, when the size is unknown).
  size_t RemainingHint() const {
    const size_t buffered = text_.size() - begin_ + memory_.size();
    return expected_ > read_total_ ? static_cast<size_t>(expected_ - read_total_) + buffered
                                   : buffered;
  }

 private:
  enum class Coding { Unknown, Utf8, Utf8Bom, Utf16Le, Utf16Be };
  bool Refill();
  void Decode(const char* bytes, size_t size);

  std::string file_;
  std::string_view memory_;  // the text when it is in memory
  int fd_ = -1;
  long long expected_ = -1, read_total_ = 0;
  bool eof_ = false;
  Coding coding_ = Coding::Unknown;
  std::unique_ptr<char[]> chunk_;  // what read() fills
  std::string pending_raw_;        // an odd byte of UTF-16 between chunks
  std::string text_;               // decoded UTF-8, from begin_ on not yet returned
  size_t begin_ = 0;
  std::string latin1_line_;
  std::string_view last_;
  bool unread_ = false;
  size_t line_number_ = 0;
  bool saw_utf8_ = false, saw_latin1_ = false;
  const std::atomic<bool>* cancel_ = nullptr;
};

// A field of a file as an error message quotes it: cut to 40 characters, with
// control bytes and quotes shown as escapes, so that no field can flood or
// steer a terminal. Safe to call concurrently.
std::string QuoteField(std::string_view field);

// `text` with its control bytes (and DEL) written as \xNN, so that a file
// name or a message cannot move a terminal's cursor or end a CSV row. Safe to call concurrently.
std::string ControlEscaped(std::string_view text);

// Whether `bytes` begin as no text does: NUL or other control bytes among
// the first 512, where the text is not UTF-16 (a byte order mark, or every
// other byte zero). Safe from any thread.
bool IsBinary(std::string_view bytes);

}  // namespace cv
