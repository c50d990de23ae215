// Gamry Framework .DTA: "EXPLAIN", then "TAG<TAB>TYPE<TAB>VALUE<TAB>FLAG…"
// lines and tables ("ZCURVE<TAB>TABLE", a names row, a units row, rows that
// begin with a tab). A table ends at the next line that begins with a tag, so
// that a run aborted mid-table (EXPERIMENTABORTED, a following FRACURVE)
// keeps the rows it has.
#include <cmath>

#include "measured/fields.h"
#include "measured/spectra/spectra_text.h"
#include "runtime/exceptions.h"

namespace cv::spectra {
namespace {

// The index of `name` among `names`, or -1.
int IndexOf(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool ReadGamry(TextLines& lines, std::vector<Spectrum>& out) {
  std::string_view line;
  if (!lines.Next(line)) return false;
  if (TrimBlanks(line).substr(0, 7) != "EXPLAIN") {
    lines.Unread();
    return false;
  }
  std::optional<double> vdc, eoc, area;
  bool against_eoc = false;
  std::vector<Spectrum> found;
  std::vector<Values> vdc_columns;  // each spectrum's Vdc column, where it has one
  std::vector<std::string_view> fields;
  while (lines.Next(line)) {
    SplitFields(line, Separator::Tab, fields);
    if (fields.empty() || fields[0].empty()) continue;
    if (fields.size() >= 3 && fields[0] == "VDC") {
      vdc = Number(fields[2]);
      against_eoc = fields.size() >= 4 && TrimBlanks(fields[3]) == "T";
    } else if (fields.size() >= 3 && fields[0] == "EOC") {
      eoc = Number(fields[2]);
    } else if (fields.size() >= 3 && fields[0] == "AREA") {
      if (const auto a = Number(fields[2]); a && *a > 0) area = *a * 1e-4;  // cm²
    }
    if (fields.size() < 2 || TrimBlanks(fields[1]) != "TABLE") continue;
    const bool impedance = fields[0].substr(0, 6) == "ZCURVE";
    std::vector<std::string> names;
    if (!lines.Next(line)) break;
    SplitFields(line, Separator::Tab, fields);
    for (std::string_view f : fields) names.emplace_back(TrimBlanks(f));
    if (!lines.Next(line)) break;  // the units row
    const int f_col = IndexOf(names, "Freq"), re_col = IndexOf(names, "Zreal"),
              im_col = IndexOf(names, "Zimag"), v_col = IndexOf(names, "Vdc"),
              t_col = IndexOf(names, "Temp");
    Spectrum s;
    Values vdc_column, temps;
    size_t cut = 0;
    while (lines.Next(line)) {
      SplitFields(line, Separator::Tab, fields);
      if (!fields.empty() && !fields[0].empty()) {
        lines.Unread();  // a tag: the table is over
        break;
      }
      if (!impedance || f_col < 0 || re_col < 0 || im_col < 0) continue;
      auto at = [&](int column) -> std::optional<double> {
        if (column < 0 || static_cast<size_t>(column) >= fields.size()) return std::nullopt;
        return Number(fields[static_cast<size_t>(column)]);
      };
      const auto f = at(f_col), re = at(re_col), im = at(im_col);
      if (!f || !re || !im) {
        ++cut;
        continue;
      }
      s.frequency.push_back(*f);
      s.z_real.push_back(*re);
      s.z_imag.push_back(*im);
      if (const auto v = at(v_col)) vdc_column.push_back(*v);
      if (const auto t = at(t_col)) temps.push_back(*t);
    }
    if (!impedance) continue;
    if (f_col < 0 || re_col < 0 || im_col < 0)
      throw EInOutError(lines.File() + ": the " + std::string(names.empty() ? "" : "ZCURVE") +
                        " table has no Freq, Zreal and Zimag columns");
    if (cut)
      s.notes.push_back(std::to_string(cut) + " rows of the table cut short, passed over");
    // A thermocouple's reading of 0 °C throughout is no reading.
    if (!temps.empty() && temps.size() == s.frequency.size()) {
      double sum = 0;
      bool any = false;
      for (double t : temps) {
        sum += t;
        any |= t != 0;
      }
      if (any) s.temperature = sum / static_cast<double>(temps.size()) + 273.15;
    }
    vdc_columns.push_back(vdc_column.size() == s.frequency.size() ? vdc_column : Values{});
    found.push_back(std::move(s));
  }
  if (found.empty()) throw EInOutError(lines.File() + ": no ZCURVE table of impedance");
  for (size_t k = 0; k < found.size(); ++k) {
    Spectrum& s = found[k];
    s.layout = "Gamry .DTA";
    s.area = area;
    if (vdc && (!against_eoc || eoc)) {
      s.potential = *vdc + (against_eoc ? *eoc : 0);
      s.potential_from = against_eoc ? "VDC against EOC" : "VDC";
    } else if (!vdc_columns[k].empty()) {
      double sum = 0;
      for (double v : vdc_columns[k]) sum += v;
      s.potential = sum / static_cast<double>(vdc_columns[k].size());
      s.potential_from = "mean of the Vdc column";
    }
    out.push_back(std::move(s));
  }
  return true;
}

}  // namespace cv::spectra
