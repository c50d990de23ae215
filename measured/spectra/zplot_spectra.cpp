// Scribner ZPlot files. ZPlot2 ASCII (.z): "ZPLOT2 ASCII", a header of
// "Key: value" lines, the tab-separated names ("Freq(Hz) Ampl Bias
// Time(Sec) Z'(a) Z''(b) …") on the line before "End Comments", then tab
// rows. ZPlotW/Z60W text: quoted lines, a settings line, the point count,
// the quoted names ("  Freq (Hz)    Ampl     Bias …", two blanks or more
// between them), then comma rows. The potential is the Bias column; rows at
// another bias start another spectrum.
#include <cmath>
#include <optional>

#include "measured/fields.h"
#include "measured/spectra/spectra_text.h"
#include "runtime/exceptions.h"

namespace cv::spectra {
namespace {

struct Columns {
  int frequency = -1, bias = -1, real = -1, imag = -1;
  bool Complete() const { return frequency >= 0 && real >= 0 && imag >= 0; }
};

// ZPlot's own order: Freq(Hz) Ampl Bias Time(Sec) Z'(a) Z''(b) GD Err Range.
Columns ZPlotOrder() {
  return Columns{0, 2, 4, 5};
}

void NoteOrder(std::vector<Spectrum>& out) {
  for (Spectrum& s : out)
    s.notes.push_back("no names line: columns in ZPlot's order (Freq, Ampl, Bias, Time, Z', Z'')");
}

// Whether `line` is a row of six numbers or more.
bool IsRow(std::string_view line, Separator sep) {
  std::vector<std::string_view> fields;
  SplitFields(TrimBlanks(line), sep, fields);
  if (fields.size() < 6) return false;
  for (std::string_view f : fields)
    if (!Number(f)) return false;
  return true;
}

Columns ColumnsOf(const std::vector<std::string>& names) {
  Columns c;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    const int k = static_cast<int>(i);
    if (n.rfind("Freq", 0) == 0)
      c.frequency = k;
    else if (n == "Bias")
      c.bias = k;
    else if (n.rfind("Z''", 0) == 0)
      c.imag = k;
    else if (n.rfind("Z'", 0) == 0)
      c.real = k;
  }
  return c;
}

// Names separated by two blanks or more, or by tabs.
std::vector<std::string> NamesOf(std::string_view line) {
  std::vector<std::string> names;
  std::string current;
  size_t blanks = 0;
  for (char ch : line) {
    if (ch == '"') continue;
    if (ch == ' ' || ch == '\t') {
      blanks += ch == '\t' ? 2 : 1;
      continue;
    }
    if (blanks >= 2 && !current.empty()) names.push_back(std::move(current)), current.clear();
    if (blanks == 1 && !current.empty()) current += ' ';
    blanks = 0;
    current += ch;
  }
  if (!current.empty()) names.push_back(std::move(current));
  return names;
}

// Reads rows of `sep` until the end into spectra, a new one at each change of bias.
void ReadRows(TextLines& lines, Separator sep, const Columns& c, const char* layout,
              std::vector<Spectrum>& out) {
  std::string_view line;
  std::vector<std::string_view> fields;
  std::vector<Spectrum> found;
  while (lines.Next(line)) {
    if (TrimBlanks(line).empty()) continue;
    SplitFields(line, sep, fields);
    auto at = [&](int k) -> std::optional<double> {
      return k >= 0 && static_cast<size_t>(k) < fields.size()
                 ? Number(TrimBlanks(fields[static_cast<size_t>(k)]))
                 : std::nullopt;
    };
    const auto f = at(c.frequency), re = at(c.real), im = at(c.imag), bias = at(c.bias);
    if (!f || !re || !im)
      throw EInOutError(lines.File() + ":" + std::to_string(lines.LineNumber()) +
                        ": not a row of frequency, Z' and Z''");
    if (found.empty() ||
        (bias && found.back().potential && std::fabs(*bias - *found.back().potential) > 1e-6)) {
      Spectrum s;
      s.layout = layout;
      if (bias) {
        s.potential = bias;
        s.potential_from = "Bias column";
      }
      found.push_back(std::move(s));
    }
    Spectrum& s = found.back();
    s.frequency.push_back(*f);
    s.z_real.push_back(*re);
    s.z_imag.push_back(*im);
  }
  if (found.empty()) throw EInOutError(lines.File() + ": no rows of impedance");
  for (Spectrum& s : found) out.push_back(std::move(s));
}

}  // namespace

bool ReadZPlot(TextLines& lines, std::vector<Spectrum>& out) {
  std::string_view line;
  if (!lines.Next(line)) return false;
  const std::string_view first = TrimBlanks(line);
  if (first == "ZPLOT2 ASCII") {
    // The names are the last line of the comment block that names the
    // columns; a block without one (or no block) has ZPlot's own order.
    std::optional<Columns> named;
    while (lines.Next(line)) {
      if (TrimBlanks(line) == "End Comments") {
        ReadRows(lines, Separator::Tab, named ? *named : ZPlotOrder(), "ZPlot .z", out);
        if (!named) NoteOrder(out);
        return true;
      }
      if (const Columns c = ColumnsOf(NamesOf(line)); c.Complete())
        named = c;
      else if (IsRow(line, Separator::Tab)) {
        // Rows straight after the first line: no comment block at all.
        lines.Unread();
        ReadRows(lines, Separator::Tab, ZPlotOrder(), "ZPlot .z", out);
        NoteOrder(out);
        return true;
      }
    }
    throw EInOutError(lines.File() + ": ZPlot .z: no End Comments line before the rows");
  }
  if (first.find("Z60W Data File") != std::string_view::npos ||
      first.find("ZPlotW Data File") != std::string_view::npos) {
    // Quoted comment lines (one may begin "Frequency"), the settings line,
    // the point count, the quoted names; rows after the count where the
    // names line is missing.
    bool counted = false;
    std::vector<std::string_view> fields;
    while (lines.Next(line)) {
      const Columns c = ColumnsOf(NamesOf(line));
      if (c.Complete()) {
        ReadRows(lines, Separator::Comma, c, "ZPlotW text", out);
        return true;
      }
      SplitFields(TrimBlanks(line), Separator::Comma, fields);
      if (counted && IsRow(line, Separator::Comma)) {
        lines.Unread();
        ReadRows(lines, Separator::Comma, ZPlotOrder(), "ZPlotW text", out);
        NoteOrder(out);
        return true;
      }
      counted = fields.size() == 1 && Number(fields[0]).has_value();
    }
    throw EInOutError(lines.File() +
                      ": ZPlotW text: no names line (Freq (Hz) ... Z'(a) Z''(b)) before the rows");
  }
  lines.Unread();
  return false;
}

}  // namespace cv::spectra
