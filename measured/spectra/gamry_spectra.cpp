// Gamry Framework .DTA: "EXPLAIN", then "TAG<TAB>TYPE<TAB>VALUE<TAB>FLAG…"
// lines and tables ("ZCURVE<TAB>TABLE", a names row, a units row, rows that
// begin with a tab). A table ends at the next line that begins with a tag, so
// that a run aborted mid-table (EXPERIMENTABORTED, a following FRACURVE)
// keeps the rows it has. Impedance is any table with Freq, Zreal and Zimag:
// ZCURVE of EISPOT and EISGALV, and the CURVE of the Mott-Schottky
// experiment (Vf, Freq, Zreal, Zimag, ..., Vdc), whose potential steps. A
// table whose Vdc steps is a spectrum per potential; else its potential is
// the VDC (and EOC) stated before it. Numbers may have decimal commas, as
// Framework writes them under a comma locale.
#include <algorithm>
#include <cmath>

#include "measured/fields.h"
#include "measured/spectra/biologic_mpr.h"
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

// A number of a tab-separated file, whose decimal separator may be a comma.
std::optional<double> GamryNumber(std::string_view field) {
  field = TrimBlanks(field);
  double value;
  const bool comma = field.find(',') != std::string_view::npos;
  if (ParseNumber(field, comma, value) != NumberParse::Ok || !std::isfinite(value))
    return std::nullopt;
  return value;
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
  bool against_eoc = false, any_table = false;
  std::vector<Spectrum> found;
  // Each table's potential as stated where it starts, and its own column.
  struct Pending {
    Spectrum spectrum;
    Values vdc_column;
    std::optional<double> vdc, eoc;
    bool against_eoc = false;
  };
  std::vector<Pending> tables;
  std::vector<std::string> passed;  // the tables of no impedance
  std::vector<std::string_view> fields;
  while (lines.Next(line)) {
    SplitFields(line, Separator::Tab, fields);
    if (fields.empty() || fields[0].empty()) continue;
    if (fields.size() >= 3 && fields[0] == "VDC") {
      vdc = GamryNumber(fields[2]);
      against_eoc = fields.size() >= 4 && TrimBlanks(fields[3]) == "T";
    } else if (fields.size() >= 3 && fields[0] == "EOC") {
      eoc = GamryNumber(fields[2]);
    } else if (fields.size() >= 3 && fields[0] == "AREA") {
      if (const auto a = GamryNumber(fields[2]); a && *a > 0) area = *a * 1e-4;  // cm²
    }
    if (fields.size() < 2 || TrimBlanks(fields[1]) != "TABLE") continue;
    const std::string tag(fields[0]);
    std::vector<std::string> names;
    if (!lines.Next(line)) break;
    SplitFields(line, Separator::Tab, fields);
    for (std::string_view f : fields) names.emplace_back(TrimBlanks(f));
    if (!lines.Next(line)) break;  // the units row
    const int f_col = IndexOf(names, "Freq"), re_col = IndexOf(names, "Zreal"),
              im_col = IndexOf(names, "Zimag"), t_col = IndexOf(names, "Temp");
    int v_col = IndexOf(names, "Vdc");
    if (v_col < 0) v_col = IndexOf(names, "Vf");
    const bool impedance = f_col >= 0 && re_col >= 0 && im_col >= 0;
    if (tag.substr(0, 6) == "ZCURVE" && !impedance)
      throw EInOutError(lines.File() + ": Gamry .DTA: the " + tag +
                        " table has no Freq, Zreal and Zimag columns");
    Pending p;
    p.vdc = vdc;
    p.eoc = eoc;
    p.against_eoc = against_eoc;
    Values temps;
    size_t cut = 0;
    while (lines.Next(line)) {
      SplitFields(line, Separator::Tab, fields);
      if (!fields.empty() && !fields[0].empty()) {
        lines.Unread();  // a tag: the table is over
        break;
      }
      if (!impedance) continue;
      const int needed = std::max({f_col, re_col, im_col});
      if (static_cast<size_t>(needed) >= fields.size()) {
        ++cut;
        continue;
      }
      auto at = [&](int column, const char* name) -> double {
        const std::string_view field = fields[static_cast<size_t>(column)];
        const auto v = GamryNumber(field);
        if (!v)
          throw EInOutError(lines.File() + ":" + std::to_string(lines.LineNumber()) + ": " +
                            QuoteField(field) + " under " + name + " is no finite number");
        return *v;
      };
      p.spectrum.frequency.push_back(at(f_col, "Freq"));
      p.spectrum.z_real.push_back(at(re_col, "Zreal"));
      p.spectrum.z_imag.push_back(at(im_col, "Zimag"));
      if (v_col >= 0 && static_cast<size_t>(v_col) < fields.size())
        if (const auto v = GamryNumber(fields[static_cast<size_t>(v_col)]))
          p.vdc_column.push_back(*v);
      if (t_col >= 0 && static_cast<size_t>(t_col) < fields.size())
        if (const auto t = GamryNumber(fields[static_cast<size_t>(t_col)])) temps.push_back(*t);
    }
    if (!impedance) {
      passed.push_back(tag);
      continue;
    }
    any_table = true;
    if (cut)
      p.spectrum.notes.push_back(std::to_string(cut) + " rows of the table cut short, passed over");
    // A thermocouple's reading of 0 °C throughout is no reading.
    if (!temps.empty() && temps.size() == p.spectrum.frequency.size()) {
      double sum = 0;
      bool any = false;
      for (double t : temps) {
        sum += t;
        any |= t != 0;
      }
      if (any) p.spectrum.temperature = sum / static_cast<double>(temps.size()) + 273.15;
    }
    if (p.vdc_column.size() != p.spectrum.frequency.size()) p.vdc_column.clear();
    tables.push_back(std::move(p));
  }
  if (!any_table) throw EInOutError(lines.File() + ": no ZCURVE table of impedance");
  for (Pending& p : tables) {
    Spectrum& s = p.spectrum;
    s.layout = "Gamry .DTA";
    for (const std::string& t : passed)
      s.notes.push_back("table " + t + " (no impedance) passed over");
    s.area = area;
    // A Vdc column that steps where the sweep starts again: the table is a
    // spectrum per potential.
    if (!p.vdc_column.empty()) {
      Spectrum like = s;
      like.frequency.clear();
      like.z_real.clear();
      like.z_imag.clear();
      like.potential_from = "mean of the Vdc column";
      std::vector<Spectrum> split;
      SplitSweeps(s.frequency, s.z_real, s.z_imag, &p.vdc_column, like, split);
      bool steps = false;
      for (size_t k = 1; k < split.size(); ++k)
        steps |= std::fabs(*split[k].potential - *split[k - 1].potential) > kPotentialStep;
      if (steps) {
        for (Spectrum& piece : split) out.push_back(std::move(piece));
        continue;
      }
    }
    // The open-circuit potential measured before the table, else after it.
    const std::optional<double> e_oc = p.eoc ? p.eoc : eoc;
    if (p.vdc && (!p.against_eoc || e_oc)) {
      s.potential = *p.vdc + (p.against_eoc ? *e_oc : 0);
      s.potential_from = p.against_eoc ? "VDC against EOC" : "VDC";
    } else if (!p.vdc_column.empty()) {
      double sum = 0;
      for (double v : p.vdc_column) sum += v;
      s.potential = sum / static_cast<double>(p.vdc_column.size());
      s.potential_from = "mean of the Vdc column";
    }
    out.push_back(std::move(s));
  }
  return true;
}

}  // namespace cv::spectra
