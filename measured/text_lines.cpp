#include "measured/text_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr size_t kChunk = size_t{128} << 10;
constexpr size_t kHead = size_t{64} << 10;

void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// True when `s` is valid UTF-8 (shortest forms, no surrogates).
bool IsUtf8(std::string_view s, bool& non_ascii) {
  size_t i = 0;
  const size_t n = s.size();
  // Eight bytes at a time while they are ASCII, as numbers almost always are.
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    non_ascii = true;
    size_t extra;
    unsigned code;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      if (i + k >= n) return false;
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

// CP1252's characters at 0x80-0x9F; ISO-8859-1 elsewhere.
constexpr unsigned short kCp1252[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

}  // namespace

TextLines::TextLines(std::string_view text, std::string file)
    : file_(std::move(file)), memory_(text) {}

TextLines::TextLines(int fd, std::string file, long long expected_size)
    : file_(std::move(file)), fd_(fd), expected_(expected_size) {}

void TextLines::Decode(const char* bytes, size_t size) {
  if (coding_ == Coding::Unknown) {
    std::string_view start(bytes, size);
    if (start.substr(0, 3) == "\xEF\xBB\xBF") {
      coding_ = Coding::Utf8Bom;
      bytes += 3;
      size -= 3;
    } else if (start.substr(0, 2) == "\xFF\xFE") {
      coding_ = Coding::Utf16Le;
      bytes += 2;
      size -= 2;
    } else if (start.substr(0, 2) == "\xFE\xFF") {
      coding_ = Coding::Utf16Be;
      bytes += 2;
      size -= 2;
    } else {
      coding_ = Coding::Utf8;
    }
  }
  if (coding_ == Coding::Utf8 || coding_ == Coding::Utf8Bom) {
    text_.append(bytes, size);
    return;
  }
  pending_raw_.append(bytes, size);
  const bool le = coding_ == Coding::Utf16Le;
  size_t i = 0;
  const size_t n = pending_raw_.size();
  auto unit = [&](size_t at) {
    const unsigned char a = static_cast<unsigned char>(pending_raw_[at]);
    const unsigned char b = static_cast<unsigned char>(pending_raw_[at + 1]);
    return le ? static_cast<unsigned>(a | (b << 8)) : static_cast<unsigned>((a << 8) | b);
  };
  while (i + 1 < n) {
    const unsigned u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= n) {
        if (!eof_) break;  // the pair's second half is in the next chunk
        AppendUtf8(text_, 0xFFFD);
        i += 2;
        continue;
      }
      const unsigned low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(text_, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 4;
        continue;
      }
      AppendUtf8(text_, 0xFFFD);
      i += 2;
      continue;
    }
    AppendUtf8(text_, (u >= 0xDC00 && u <= 0xDFFF) ? 0xFFFD : u);
    i += 2;
  }
  pending_raw_.erase(0, i);
}

bool TextLines::Refill() {
  if (eof_) return false;
  if (cancel_ && cancel_->load()) throw EInOutError(file_ + ": cancelled");
  // Drop what was returned already, so the buffer holds one line at most.
  if (begin_ > 0) {
    text_.erase(0, begin_);
    begin_ = 0;
  }
  if (fd_ < 0) {
    const size_t take = std::min(kChunk, memory_.size());
    const std::string_view chunk = memory_.substr(0, take);
    memory_.remove_prefix(take);
    if (memory_.empty()) eof_ = true;
    Decode(chunk.data(), chunk.size());
    return true;
  }
  if (!chunk_) chunk_ = std::make_unique<char[]>(kChunk);  // once, and not zeroed
  ssize_t got;
  do {
    got = ::read(fd_, chunk_.get(), kChunk);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw EInOutError(file_ + ": " + std::strerror(errno));
  if (got == 0) {
    eof_ = true;
    if (expected_ >= 0 && read_total_ < expected_)
      throw EInOutError(file_ + ": the file shrank while it was read (" +
                        std::to_string(read_total_) + " of " + std::to_string(expected_) +
                        " bytes)");
    Decode("", 0);
    return true;
  }
  read_total_ += got;
  Decode(chunk_.get(), static_cast<size_t>(got));
  return true;
}

std::string_view TextLines::Head() {
  while (text_.size() - begin_ < kHead && !eof_) Refill();
  return std::string_view(text_).substr(begin_, kHead);
}

bool TextLines::Next(std::string_view& line) {
  if (unread_) {
    unread_ = false;
    line = last_;
    ++line_number_;
    return true;
  }
  size_t scan = begin_;
  while (true) {
    // The first line end: memchr for LF, then for a CR before it.
    size_t end = std::string::npos;
    if (scan < text_.size()) {
      const char* base = text_.data();
      const char* lf =
          static_cast<const char*>(std::memchr(base + scan, '\n', text_.size() - scan));
      const size_t stop = lf ? static_cast<size_t>(lf - base) : text_.size();
      const char* cr = static_cast<const char*>(std::memchr(base + scan, '\r', stop - scan));
      end = cr ? static_cast<size_t>(cr - base) : lf ? stop : std::string::npos;
    }
    if (end != std::string::npos && (text_[end] == '\n' || end + 1 < text_.size() || eof_)) {
      std::string_view raw(text_.data() + begin_, end - begin_);
      begin_ = end + 1;
      if (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ++begin_;
      line = raw;
      break;
    }
    if (text_.size() - begin_ > kMaxLineBytes)
      throw EInOutError(file_ + ":" + std::to_string(line_number_ + 1) +
                        ": the line is longer than 1 MiB; is this a text file?");
    if (eof_) {
      if (begin_ >= text_.size()) return false;
      line = std::string_view(text_.data() + begin_, text_.size() - begin_);
      begin_ = text_.size();
      break;
    }
    scan = text_.size() - begin_;
    Refill();
    scan = begin_ + scan;
    if (scan > text_.size()) scan = text_.size();
  }
  if (line.size() > kMaxLineBytes)
    throw EInOutError(file_ + ":" + std::to_string(line_number_ + 1) +
                      ": the line is longer than 1 MiB; is this a text file?");
  ++line_number_;
  bool non_ascii = false;
  if (!IsUtf8(line, non_ascii)) {
    saw_latin1_ = true;
    latin1_line_.clear();
    for (const char ch : line) {
      const unsigned char c = static_cast<unsigned char>(ch);
      AppendUtf8(latin1_line_, c >= 0x80 && c < 0xA0 ? kCp1252[c - 0x80] : c);
    }
    line = latin1_line_;
  } else if (non_ascii) {
    saw_utf8_ = true;
  }
  last_ = line;
  return true;
}

std::string_view TextLines::TakeWholeLines(std::string& storage, size_t ahead) {
  if (text_.size() - begin_ < ahead) {
    // One allocation for the buffer, no larger than what is left to read.
    const size_t want = std::min(ahead + kChunk, RemainingHint() + 1);
    if (text_.capacity() < want) text_.reserve(want);
    while (text_.size() - begin_ < ahead && Refill()) {
    }
  }
  // At most about `ahead` bytes of whole lines (one line at least): a short
  // block that stops early gives back little.
  const std::string_view all(text_);
  size_t last = all.rfind('\n', begin_ + ahead);
  if (last == std::string::npos || last < begin_) last = all.find('\n', begin_);
  if (last == std::string::npos) return {};
  // The part line after the last LF stays, in `storage`'s memory; the
  // whole lines leave with this buffer.
  storage.assign(text_, last + 1);
  std::swap(storage, text_);
  storage.resize(last + 1);
  const size_t start = begin_;
  begin_ = 0;
  return std::string_view(storage).substr(start);
}

std::string TextLines::Encoding() const {
  switch (coding_) {
    case Coding::Utf16Le:
      return "UTF-16LE";
    case Coding::Utf16Be:
      return "UTF-16BE";
    case Coding::Utf8Bom:
      return "UTF-8 with BOM";
    default:
      break;
  }
  if (saw_latin1_) return "ISO-8859-1";
  return saw_utf8_ ? "UTF-8" : "ASCII";
}

std::string QuoteField(std::string_view field) {
  constexpr size_t kShown = 40;
  std::string out = "'";
  size_t shown = 0, i = 0;
  for (; i < field.size() && shown < kShown; ++i, ++shown) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    if (c < 0x20 || c == 0x7F || c == '\'' || c == '\\') {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
      // Keep a multi-byte character whole.
      while (i + 1 < field.size() && (static_cast<unsigned char>(field[i + 1]) & 0xC0) == 0x80)
        out += field[++i];
    }
  }
  if (i < field.size()) out += "…";
  out += "'";
  return out;
}

std::string ControlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool IsBinary(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 512);
  if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF") return false;
  size_t zeros_even = 0, zeros_odd = 0, control = 0;
  for (size_t i = 0; i < head.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(head[i]);
    if (c == 0)
      ++(i % 2 ? zeros_odd : zeros_even);
    else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
      ++control;
  }
  const size_t half = head.size() / 2;
  const bool utf16 = half > 0 &&
                     (zeros_odd + 1 >= half * 9 / 10 || zeros_even + 1 >= half * 9 / 10) &&
                     zeros_odd * zeros_even == 0;
  return !utf16 && (zeros_even + zeros_odd > 0 || control > 2);
}

}  // namespace cv
