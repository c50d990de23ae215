// Tables of admittance against frequency: "f (Hz)  G (S)  B (S)  [E (V)]",
// or Y' and Y'' (Re(Y), Im(Y)), with an optional header of "key: value"
// lines above the names. Each row's impedance is 1/(G + jB); the table
// reader of C-V files takes no susceptance, so these are read here.
#include <algorithm>
#include <cmath>
#include <complex>

#include "measured/column_names.h"
#include "measured/fields.h"
#include "measured/spectra/biologic_mpr.h"
#include "measured/spectra/spectra_text.h"
#include "runtime/exceptions.h"

namespace cv::spectra {
namespace {

enum class Part { None, Frequency, Real, Imag, Voltage };

struct Column {
  Part part = Part::None;
  double scale = 1;
  bool negated = false;
};

Column ColumnOf(std::string_view cell) {
  const ColumnInfo info = ClassifyColumn(cell);
  Column c;
  if (info.role == Role::Frequency || info.role == Role::Voltage) {
    c.part = info.role == Role::Frequency ? Part::Frequency : Part::Voltage;
    c.scale = info.scale;
    return c;
  }
  const auto [name, unit] = SplitNameAndUnit(cell);
  std::string n = FoldText(name);
  if (!n.empty() && n.front() == '-') {
    c.negated = true;
    n.erase(0, 1);
  }
  for (const char* real : {"g", "y'", "re(y)", "yre", "y_re", "y re", "y real", "conductance"})
    if (n == real) c.part = Part::Real;
  for (const char* imag :
       {"b", "y''", "y\"", "im(y)", "yim", "y_im", "y im", "y imag", "susceptance"})
    if (n == imag) c.part = Part::Imag;
  if (c.part == Part::None) return c;
  if (!unit.empty()) {
    const auto s = UnitScale(unit, Role::Conductance);
    if (!s) return Column{};
    c.scale = *s;
  }
  return c;
}

}  // namespace

bool ReadAdmittance(TextLines& lines, std::vector<Spectrum>& out) {
  std::string_view line;
  std::vector<std::pair<std::string, std::string>> header;
  std::vector<std::string_view> fields;
  std::vector<Column> columns;
  Separator sep = Separator::Tab;
  int f = -1, re = -1, im = -1, v = -1;
  // The names line among the first lines of the file.
  for (int k = 0; k < 64 && lines.Next(line); ++k) {
    const std::string_view t = TrimBlanks(line);
    if (t.empty()) continue;
    sep = SeparatorOf(t);
    SplitFields(t, sep, fields);
    columns.clear();
    f = re = im = v = -1;
    bool impedance = false;
    for (size_t i = 0; i < fields.size(); ++i) {
      // Impedance or capacitance beside the admittance: the general reader's.
      const Role role = ClassifyColumn(fields[i]).role;
      impedance |= role == Role::ZReal || role == Role::ZImag || role == Role::ZModulus ||
                   role == Role::Capacitance || role == Role::ParallelC || role == Role::SeriesC;
      columns.push_back(ColumnOf(fields[i]));
      int* slot = columns.back().part == Part::Frequency ? &f
                  : columns.back().part == Part::Real    ? &re
                  : columns.back().part == Part::Imag    ? &im
                  : columns.back().part == Part::Voltage ? &v
                                                         : nullptr;
      if (slot && *slot < 0) *slot = static_cast<int>(i);
    }
    if (impedance) return false;
    if (f >= 0 && re >= 0 && im >= 0) break;
    header.push_back(SplitMetadata(t));
  }
  if (f < 0 || re < 0 || im < 0) return false;
  Values freq, z_re, z_im, e;
  bool decimal_comma = false, first = true;
  while (lines.Next(line)) {
    const std::string_view t = TrimBlanks(line);
    if (t.empty()) continue;
    SplitFields(t, sep, fields);
    if (first) decimal_comma = UsesDecimalComma(fields, sep);
    first = false;
    auto at = [&](int c) -> double {
      const size_t i = static_cast<size_t>(c);
      double value;
      if (i >= fields.size())
        throw EInOutError(lines.File() + ":" + std::to_string(lines.LineNumber()) + ": column " +
                          std::to_string(i + 1) + " is missing (the line has " +
                          std::to_string(fields.size()) + ")");
      if (ParseNumber(fields[i], decimal_comma, value) != NumberParse::Ok || !std::isfinite(value))
        throw EInOutError(lines.File() + ":" + std::to_string(lines.LineNumber()) + ": column " +
                          std::to_string(i + 1) + ": " + QuoteField(fields[i]) +
                          " is no finite number");
      return value * columns[i].scale * (columns[i].negated ? -1 : 1);
    };
    const double hz = at(f);
    const std::complex<double> z = 1.0 / std::complex<double>(at(re), at(im));
    freq.push_back(hz);
    z_re.push_back(z.real());
    z_im.push_back(z.imag());
    if (v >= 0) e.push_back(at(v));
  }
  if (freq.empty()) throw EInOutError(lines.File() + ": a table of admittance without rows");
  Spectrum like;
  like.layout = "admittance table";
  like.notes.push_back("impedance from the admittance, Z = 1/(G + jB)");
  if (v < 0)
    if (const auto stated = PotentialFromMetadata(header)) {
      like.potential = stated;
      like.potential_from = "header";
    }
  SplitSweeps(freq, z_re, z_im, v >= 0 ? &e : nullptr, like, out);
  return true;
}

}  // namespace cv::spectra
