// CH Instruments "A.C. Impedance" text: a date line, the technique's name, a
// header of "Key (unit) = value" lines (the potential in "Init E (V) = 0"),
// then "Freq/Hz, Z'/ohm, Z"/ohm, Z/ohm, Phase/deg" and comma rows.
#include "measured/fields.h"
#include "measured/spectra/spectra_text.h"
#include "runtime/exceptions.h"

namespace cv::spectra {

bool ReadChi(TextLines& lines, std::vector<Spectrum>& out) {
  std::string_view line;
  // The technique is named on one of the first lines.
  bool claimed = false;
  for (int k = 0; k < 4 && lines.Next(line); ++k)
    if (TrimBlanks(line) == "A.C. Impedance") {
      claimed = true;
      break;
    }
  if (!claimed) return false;
  Spectrum s;
  s.layout = "CH Instruments A.C. Impedance";
  std::vector<std::string_view> fields;
  int f_col = -1, re_col = -1, im_col = -1;
  while (lines.Next(line)) {
    const std::string_view t = TrimBlanks(line);
    if (t.substr(0, 10) == "Init E (V)") {
      const size_t eq = t.find('=');
      if (eq != std::string_view::npos) {
        s.potential = Number(TrimBlanks(t.substr(eq + 1)));
        if (s.potential) s.potential_from = "Init E";
      }
      continue;
    }
    if (t.substr(0, 7) == "Freq/Hz") {
      SplitFields(t, Separator::Comma, fields);
      for (size_t i = 0; i < fields.size(); ++i) {
        const std::string_view n = TrimBlanks(fields[i]);
        if (n == "Freq/Hz") f_col = static_cast<int>(i);
        if (n == "Z'/ohm") re_col = static_cast<int>(i);
        if (n == "Z\"/ohm") im_col = static_cast<int>(i);
      }
      continue;
    }
    if (f_col < 0 || t.empty()) continue;
    SplitFields(t, Separator::Comma, fields);
    auto at = [&](int c) -> std::optional<double> {
      return c >= 0 && static_cast<size_t>(c) < fields.size()
                 ? Number(TrimBlanks(fields[static_cast<size_t>(c)]))
                 : std::nullopt;
    };
    const auto f = at(f_col), re = at(re_col), im = at(im_col);
    if (!f || !re || !im)
      throw EInOutError(lines.File() + ":" + std::to_string(lines.LineNumber()) +
                        ": not a row of frequency, Z' and Z''");
    s.frequency.push_back(*f);
    s.z_real.push_back(*re);
    s.z_imag.push_back(*im);
  }
  if (f_col < 0 || re_col < 0 || im_col < 0)
    throw EInOutError(lines.File() + ": no Freq/Hz, Z'/ohm and Z\"/ohm columns");
  if (s.frequency.empty()) throw EInOutError(lines.File() + ": no rows of impedance");
  out.push_back(std::move(s));
  return true;
}

}  // namespace cv::spectra
