// Ivium .idf/.ids: binary bytes before the text (16 zeros, a length),
// then CRLF lines of "key=value" ("Version=11", "Title=...", "Method=...",
// dotted keys of the method's settings), and per data set a line
// "primary_data", the number of columns, the number of rows and the rows:
// blank-separated numbers, for impedance Z', Z'' and the frequency in Hz.
// A data set file (.ids) holds several, each after its own "Title=". Stray
// NUL and separator bytes between the lines are no text. Numbers may have
// decimal commas.
#include "measured/spectra/ivium.h"

#include <cmath>
#include <optional>

#include "measured/fields.h"
#include "measured/text_lines.h"
#include "runtime/exceptions.h"

namespace cv::spectra {
namespace {

constexpr size_t kPreamble = 64;  // the binary bytes before "Version=", at most

// The file's text: from "Version=" on, without NUL, FS and RS bytes.
std::string TextOf(std::string_view bytes) {
  const size_t begin = bytes.substr(0, kPreamble + 8).find("Version=");
  std::string text;
  if (begin == std::string_view::npos) return text;
  text.reserve(bytes.size() - begin);
  for (char c : bytes.substr(begin))
    if (c != '\0' && c != '\x1c' && c != '\x1e') text += c;
  return text;
}

std::optional<double> IviumNumber(std::string_view field) {
  double value;
  const bool comma = field.find(',') != std::string_view::npos;
  if (ParseNumber(field, comma, value) != NumberParse::Ok || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// One data set as read: its header lines and primary data.
struct DataSet {
  std::string title, method;
  std::optional<double> potential;
  std::string potential_key;
  bool says_impedance = false;  // a header line names impedance or EIS
  Values a, b, c;               // the three columns
};

}  // namespace

bool ClaimsIvium(std::string_view bytes) {
  // "Version=" after a few binary bytes (or at the start, with a primary
  // data block further on): the proof, not the leading zeros.
  const size_t version = bytes.substr(0, kPreamble + 8).find("Version=");
  if (version == std::string_view::npos) return false;
  if (version > 0 && bytes[0] == '\0') return true;
  return version == 0 && bytes.find("primary_data") != std::string_view::npos;
}

void ReadIvium(std::string_view bytes, const std::string& file, std::vector<Spectrum>& out) {
  const std::string text = TextOf(bytes);
  const std::string where = file + ": Ivium: ";
  if (text.empty()) throw EInOutError(where + "no \"Version=\" line after the binary header");
  // The lines, numbered as in the text.
  std::vector<std::string_view> lines;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  auto line_of = [&](size_t i) { return file + ":" + std::to_string(i + 1) + ": Ivium: "; };
  std::vector<DataSet> sets;
  DataSet header;  // the header lines of the data set to come
  std::vector<std::string_view> fields;
  // The next line after `i` that is not blank, or lines.size().
  auto next = [&](size_t i) {
    while (++i < lines.size() && TrimBlanks(lines[i]).empty()) {
    }
    return i;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = TrimBlanks(lines[i]);
    const size_t eq = line.find('=');
    if (line.find("primary_data") == std::string_view::npos || eq != std::string_view::npos) {
      if (eq == std::string_view::npos) continue;
      const std::string key = Lower(TrimBlanks(line.substr(0, eq)));
      const std::string_view value = TrimBlanks(line.substr(eq + 1));
      const std::string lower = Lower(line);
      header.says_impedance |=
          lower.find("impedance") != std::string::npos || lower.find("eis") != std::string::npos;
      if (key == "title") {
        header = DataSet{};
        header.title = std::string(value);
      } else if (key == "method" || key == "technique") {
        if (header.method.empty()) header.method = std::string(value);
      } else if (!header.potential &&
                 (key == "e" || key == "edc" || key == "e dc" || key == "estart" ||
                  key == "e start" || key == "potential" || key == "bias" ||
                  (key.size() > 2 &&
                   (key.substr(key.size() - 2) == ".e" || key.find(".edc") != std::string::npos ||
                    key.find(".e dc") != std::string::npos)))) {
        if (const auto v = IviumNumber(value)) {
          header.potential = *v;
          header.potential_key = std::string(TrimBlanks(line.substr(0, eq)));
        }
      }
      continue;
    }
    // "primary_data", the column count, the row count, the rows (blank
    // lines between them are the stray bytes taken out).
    const size_t count_line = next(i), rows_line = next(count_line);
    if (rows_line >= lines.size())
      throw EInOutError(line_of(i) + "the primary data end before their column and row counts");
    const auto columns = IviumNumber(TrimBlanks(lines[count_line]));
    const auto rows = IviumNumber(TrimBlanks(lines[rows_line]));
    if (!columns || !rows || *columns != std::floor(*columns) || *rows != std::floor(*rows) ||
        *rows < 0 || *rows > 1e7)
      throw EInOutError(line_of(count_line) + "no column and row counts after primary_data");
    if (*columns != 3)
      throw EInOutError(line_of(count_line) + "primary data of " +
                        std::to_string(static_cast<long long>(*columns)) +
                        " columns; impedance has 3 (Z', Z'', frequency)");
    DataSet set = header;
    const size_t n = static_cast<size_t>(*rows);
    size_t k = rows_line;
    for (size_t r = 0; r < n; ++r) {
      k = next(k);
      if (k >= lines.size())
        throw EInOutError(where + "the primary data from line " + std::to_string(rows_line + 2) +
                          " state " + std::to_string(n) + " rows, the file ends after " +
                          std::to_string(r));
      SplitFields(TrimBlanks(lines[k]), Separator::Blanks, fields);
      if (fields.size() != 3)
        throw EInOutError(line_of(k) + "a row of " + std::to_string(fields.size()) +
                          " fields where the primary data have 3");
      Values* column[] = {&set.a, &set.b, &set.c};
      for (size_t f = 0; f < 3; ++f) {
        const auto v = IviumNumber(fields[f]);
        if (!v) throw EInOutError(line_of(k) + QuoteField(fields[f]) + " is no finite number");
        column[f]->push_back(*v);
      }
    }
    sets.push_back(std::move(set));
    i = k;
  }
  if (sets.empty()) throw EInOutError(where + "no primary_data block");
  std::vector<std::string> passed;
  for (DataSet& set : sets) {
    // Impedance where the third column holds frequencies: all > 0, and over
    // a decade one way, or the header speaks of impedance. A voltammogram's
    // time, current and potential are no spectrum: its first column (the
    // time) only rises.
    double lo = INFINITY, hi = 0;
    int up = 0, down = 0, time_up = 0;
    for (size_t r = 0; r < set.c.size(); ++r) {
      lo = std::min(lo, set.c[r]);
      hi = std::max(hi, set.c[r]);
      if (r > 0) {
        (set.c[r] > set.c[r - 1] ? up : down) += set.c[r] != set.c[r - 1];
        time_up += set.a[r] > set.a[r - 1];
      }
    }
    const bool sweep = lo > 0 && hi >= 10 * lo && (up == 0 || down == 0);
    const bool time_first = set.a.size() > 2 && time_up == static_cast<int>(set.a.size()) - 1;
    const bool impedance = lo > 0 && (set.says_impedance || (sweep && !time_first));
    if (!impedance) {
      passed.push_back((set.title.empty() ? std::string("untitled") : set.title) + " (" +
                       (set.method.empty() ? std::string("no frequency column") : set.method) +
                       ")");
      continue;
    }
    Spectrum s;
    s.layout = "Ivium";
    s.frequency = set.c;
    s.z_real = set.a;
    // As in tables: Z'' none of whose values is negative holds -Z''.
    bool negative = false, positive = false;
    for (double x : set.b) negative |= x<0, positive |= x> 0;
    const double sign = positive && !negative ? -1 : 1;
    for (double x : set.b) s.z_imag.push_back(sign * x);
    if (sign < 0) s.notes.push_back("Z'' read as -Z'': no value is negative");
    if (set.potential) {
      s.potential = set.potential;
      s.potential_from = "header " + set.potential_key;
    }
    out.push_back(std::move(s));
  }
  if (out.empty()) throw EInOutError(where + "no impedance data set (only " + passed.front() + ")");
  for (Spectrum& s : out)
    for (const std::string& p : passed)
      s.notes.push_back("data set " + p + " holds no impedance, passed over");
}

}  // namespace cv::spectra
