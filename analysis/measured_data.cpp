/*
 * Turns the text of an instrument export into two columns of numbers in V and F. ReadMeasuredFile
 * gets the bytes by mapping or reading and hands them to ParseMeasured, which goes over the lines
 * once. Up to the first numeric row it collects header lines; at that row it fixes the separator,
 * the decimal sign, the columns and the unit scales, which then hold for the rows that follow.
 * Fields and header lines are views into the text, so the text must stay alive during parsing,
 * while the result holds its own copies.
 */
#include "analysis/measured_data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "analysis/column_names.h"
#include "analysis/huge_pages.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

// How the fields of a data line are separated.
enum class Separator { Tab, Semicolon, Comma, Blanks };

// A tab anywhere makes a tab line; else a semicolon; else a comma; else blanks.
Separator SeparatorOf(std::string_view line) {
  // Nothing before the first hit can be a separator, so the later searches start there. In
  // "1,5;2,5" the first hit is a comma, yet the semicolon after it wins and the commas are left as
  // decimal signs.
  const size_t at = line.find_first_of("\t;,");
  if (at == std::string_view::npos) return Separator::Blanks;
  if (line[at] == '\t') return Separator::Tab;
  if (line.find('\t', at) != std::string_view::npos) return Separator::Tab;
  if (line[at] == ';' || line.find(';', at) != std::string_view::npos) return Separator::Semicolon;
  return Separator::Comma;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits `line` into fields, stopping after `limit` of them; a separator at
// the end of the line adds none.
void Split(std::string_view line, Separator sep, std::vector<std::string_view>& fields,
           size_t limit = SIZE_MAX) {
  fields.clear();
  // A run of blanks counts as one separator, so no empty fields arise here. With a character
  // separator "1;;3" gives three fields, the middle one empty, which keeps later columns in place.
  if (sep == Separator::Blanks) {
    size_t i = 0;
    while (i < line.size() && fields.size() < limit) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      const size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return;
  }
  const char c = sep == Separator::Tab ? '\t' : sep == Separator::Semicolon ? ';' : ',';
  size_t start = 0;
  while (true) {
    const size_t end = line.find(c, start);
    fields.push_back(Trim(line.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    // Returns before the drop of a trailing empty field: an empty field that fills the limit stays
    // and is reported as not a number, not as missing.
    if (fields.size() == limit) return;
    start = end + 1;
  }
  // Takes off one field at most: "1;2;" gives 2 fields, "1;;" gives "1" and an empty one.
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
}

// The two refusals are kept apart so that the error message can tell a malformed field from a
// number that is too large.
enum class Parse { Ok, NotANumber, OutOfRange };

// A decimal number, locale-free and correctly rounded; "," is read as the
// decimal point when `decimal_comma`. Values too small for a double become
// zero or subnormal; values too large, infinities and NaNs are refused.
Parse ParseNumber(std::string_view field, bool decimal_comma, double& value) {
  char buffer[64];
  if (decimal_comma && field.find(',') != std::string_view::npos) {
    // from_chars needs a '.', so a field with a comma is rewritten in the buffer, which takes up
    // to 63 characters.
    if (field.size() >= sizeof buffer) return Parse::NotANumber;
    std::copy(field.begin(), field.end(), buffer);
    std::replace(buffer, buffer + field.size(), ',', '.');
    field = std::string_view(buffer, field.size());
  }
  // from_chars accepts no leading '+', so one is stripped; a second one makes the field invalid.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty() || field.front() == '+') return Parse::NotANumber;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The number must fill the field: "1.5V" stops at the V and is refused although its start
  // parses.
  if (end != field.data() + field.size()) return Parse::NotANumber;
  // from_chars has one code for both directions, so the sign of the exponent decides: 1e-400
  // becomes 0, 1e400 is refused.
  if (ec == std::errc::result_out_of_range) {
    // Underflow is not an error: the value is as near zero as a double gets.
    const size_t e = field.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < field.size() && field[e + 1] == '-') {
      value = field.front() == '-' ? -0.0 : 0.0;
      return Parse::Ok;
    }
    return Parse::OutOfRange;
  }
  if (ec != std::errc()) return Parse::NotANumber;
  // from_chars also reads the words "inf" and "nan" without an error.
  if (!std::isfinite(value)) return Parse::NotANumber;
  return Parse::Ok;
}

// The first field alone decides whether the data has begun: "V;C" is still header, "-1,5;2e-12"
// with decimal commas is a row.
bool IsNumericRow(const std::vector<std::string_view>& fields, bool decimal_comma) {
  double ignored;
  return !fields.empty() && ParseNumber(fields[0], decimal_comma, ignored) == Parse::Ok;
}

[[noreturn]] void Fail(std::string_view file, size_t line, const std::string& what) {
  throw EInOutError(std::string(file) + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

MeasuredData ParseMeasured(std::string_view text, std::string_view file_name,
                           const ReadOptions& options) {
  MeasuredData data;
  std::vector<std::string_view> fields;
  std::vector<std::string_view> header;  // the lines before the data, without blanks
  std::vector<size_t> header_numbers;
  bool in_data = false;
  Separator data_sep = Separator::Blanks;
  bool decimal_comma = false;
  size_t voltage_index = 0, capacitance_index = 1;
  double voltage_scale = 1, capacitance_scale = 1;
  size_t line_number = 0;
  size_t pos = 0;
  // A row takes 4 bytes at least ("1 2\n"): room for all without a second
  // pass; pages never written cost no memory.
  data.voltage.reserve(text.size() / 4 + 1);
  // The + 1 covers a last row without its newline: the 7 bytes of "1 2\n3 4" give room for 2.
  data.capacitance.reserve(text.size() / 4 + 1);
  // After the reserve, since the advice covers the reserved storage, and before push_back first
  // touches its pages.
  AdviseHugePages(data.voltage);
  AdviseHugePages(data.capacitance);
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so that errors give the line's place in
    // the file.
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (!in_data) {
      const Separator sep = SeparatorOf(trimmed);
      Split(trimmed, sep, fields);
      // A ";" file writes decimal commas.
      if (!IsNumericRow(fields, sep == Separator::Semicolon)) {
        header.push_back(trimmed);
        header_numbers.push_back(line_number);
        continue;
      }
      in_data = true;
      data_sep = sep;
      decimal_comma = sep == Separator::Semicolon;
      std::vector<std::string_view> names;
      size_t names_line = 0;
      // The last line before the numbers is taken as the column names, whatever it holds, and is
      // split by its own separator, which may differ from the data's. The lines above it become
      // metadata.
      if (!header.empty()) {
        Split(header.back(), SeparatorOf(header.back()), names);
        header.pop_back();
        names_line = header_numbers.back();
      }
      for (std::string_view meta : header) data.metadata.push_back(SplitMetadata(meta));
      data.area = AreaFromMetadata(data.metadata);
      ColumnChoice choice = ChooseColumns(names);
      if (options.columns) {
        // A column of 0 wraps to a huge index here. The bounds checks below then skip its name,
        // and the check for counting from 1 refuses it.
        choice.voltage = static_cast<size_t>(options.columns->first - 1);
        choice.capacitance = static_cast<size_t>(options.columns->second - 1);
        // The scales chosen by name may belong to other columns, so they start again at 1 and take
        // their units from the names of the requested ones.
        choice.voltage_scale = choice.capacitance_scale = 1;
        if (choice.voltage < names.size())
          choice.voltage_scale = VoltageUnitScale(names[choice.voltage]);
        if (choice.capacitance < names.size())
          choice.capacitance_scale = CapacitanceUnitScale(names[choice.capacitance]);
      }
      // A scale of 0 stands for an unknown unit. The error points to the line of names, not to the
      // data row.
      for (auto [scale, column] : {std::pair{choice.voltage_scale, choice.voltage},
                                   std::pair{choice.capacitance_scale, choice.capacitance}})
        if (scale == 0)
          Fail(file_name, names_line,
               "column " + std::to_string(column + 1) + ": unknown unit in '" +
                   std::string(names[column]) + "'");
      if (options.columns && (options.columns->first < 1 || options.columns->second < 1))
        Fail(file_name, line_number, "--columns counts from 1");
      voltage_index = choice.voltage;
      capacitance_index = choice.capacitance;
      voltage_scale = choice.voltage_scale;
      capacitance_scale = choice.capacitance_scale;
      data.voltage_column = static_cast<int>(voltage_index + 1);
      data.capacitance_column = static_cast<int>(capacitance_index + 1);
    } else {
      // The data rows share the first one's separator; a row without it says its own.
      const size_t limit = std::max(voltage_index, capacitance_index) + 1;
      // With columns 1 and 3 the limit is 3, so further fields of a wide row are not split off.
      Split(trimmed, data_sep, fields, limit);
      if (fields.size() == 1 && data_sep != Separator::Blanks)
        Split(trimmed, SeparatorOf(trimmed), fields, limit);
    }
    // The first numeric row comes through here as well, so it is checked and stored like the later
    // ones.
    const size_t index[2] = {voltage_index, capacitance_index};
    const double scale[2] = {voltage_scale, capacitance_scale};
    double value[2];
    for (int k = 0; k < 2; ++k) {
      if (index[k] >= fields.size())
        Fail(file_name, line_number,
             "column " + std::to_string(index[k] + 1) + " is missing (the line has " +
                 std::to_string(fields.size()) + ")");
      const Parse p = ParseNumber(fields[index[k]], decimal_comma, value[k]);
      if (p != Parse::Ok) {
        std::string shown(fields[index[k]].substr(0, 40));
        Fail(file_name, line_number,
             "column " + std::to_string(index[k] + 1) + ": '" + shown + "' " +
                 (p == Parse::OutOfRange ? "is beyond the double range" : "is not a number"));
      }
      value[k] *= scale[k];
    }
    data.voltage.push_back(value[0]);
    data.capacitance.push_back(value[1]);
  }
  if (data.voltage.empty()) throw EInOutError(std::string(file_name) + ": no rows of numbers");
  return data;
}

MeasuredData ReadMeasuredFile(const std::string& path, const ReadOptions& options) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EInOutError(path + ": " + std::strerror(errno));
  struct stat info {};
  // A regular file is mapped, not copied: a large file costs no second buffer.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // Size 0 is left to the read loop: mmap refuses an empty length, and files under /proc report
    // 0 although they have content.
    const size_t size = static_cast<size_t>(info.st_size);
    // The mapping outlives the descriptor, so that can be closed at once.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) throw EInOutError(path + ": " + std::strerror(errno));
    // Unmaps on return and also when ParseMeasured throws.
    struct Unmap {
      void* p;
      size_t n;
      ~Unmap() { ::munmap(p, n); }
    } unmap{mapped, size};
    return ParseMeasured(std::string_view(static_cast<const char*>(mapped), size), path, options);
  }
  // Pipes, devices and empty files: read to the end.
  std::string text;
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal came before any byte was read; try again.
      if (errno == EINTR) continue;
      // Saved first, as close may change errno.
      const int error = errno;
      ::close(fd);
      throw EInOutError(path + ": " + std::strerror(error));
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ParseMeasured(text, path, options);
}

}  // namespace cv
