#include "report/spectrum_report.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "report/json_object.h"
#include "report/report.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

std::pair<double, double> FrequencyRange(const Spectrum& s) {
  if (s.frequency.empty()) return {0, 0};
  const auto [lo, hi] = std::minmax_element(s.frequency.begin(), s.frequency.end());
  return {*lo, *hi};
}

// `x` to six significant digits, "." whatever the locale: the text is for
// reading, the JSON keeps every digit.
std::string Rounded(double x) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 6).ptr;
  return std::string(text, end);
}

}  // namespace

std::string SpectrumText(const Spectrum& s) {
  std::string text = "  " + std::to_string(s.index) + ": ";
  text += s.potential ? "E = " + Rounded(*s.potential) + " V (" + s.potential_from + ")"
                      : std::string("no potential stated");
  if (s.channel) text += "; channel " + std::to_string(*s.channel);
  if (s.temperature) text += "; " + Rounded(*s.temperature) + " K";
  const auto [lo, hi] = FrequencyRange(s);
  text += "; " + std::to_string(s.frequency.size()) + " points from " + Rounded(lo) + " to " +
          Rounded(hi) + " Hz";
  for (const std::string& note : s.notes) text += "; " + note;
  return text + "\n";
}

std::string SpectrumJsonLine(const Spectrum& s, const CircuitFit* fit) {
  const auto [lo, hi] = FrequencyRange(s);
  JsonObject j;
  j.Add("file", s.file)
      .Add("spectrum", s.index)
      .Add("layout", s.layout)
      .Add("E", s.potential)
      .Add("E_from", s.potential_from)
      .Add("points", s.frequency.size())
      .Add("f_min", lo)
      .Add("f_max", hi);
  if (s.channel) j.Add("channel", static_cast<size_t>(*s.channel));
  if (s.temperature) j.Add("T", s.temperature);
  if (s.area) j.Add("area", s.area);
  if (fit) {
    const bool rq = fit->model == CircuitModel::RQ;
    j.Add("circuit", CircuitName(fit->model))
        .Add("Rs", fit->rs)
        .Add("Rs_stderr", fit->rs_stderr)
        .Add("Rp", fit->rp)
        .Add("Rp_stderr", fit->rp_stderr)
        .Add(rq ? "Q" : "C", fit->c)
        .Add(rq ? "Q_stderr" : "C_stderr", fit->c_stderr);
    if (rq) j.Add("n", fit->n).Add("n_stderr", fit->n_stderr);
    if (fit->l) j.Add("L", fit->l).Add("L_stderr", fit->l_stderr);
    j.Add("Ceff", fit->ceff)
        .Add("Ceff_stderr", fit->ceff_stderr)
        .Add("ceff", CeffName(fit->model, fit->ceff_rule))
        .Add("chi2", fit->chi2);
  }
  if (!s.notes.empty())
    j.Raw("notes",
          nlohmann::json(s.notes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return j.Line();
}

std::string CircuitText(const CircuitFit& f) {
  const bool rq = f.model == CircuitModel::RQ;
  std::string text = std::string("    ") + CircuitName(f.model) + ": Rs " + ResultText(f.rs) +
                     " ± " + ResultText(f.rs_stderr) + " Ω, Rp " + ResultText(f.rp) + " ± " +
                     ResultText(f.rp_stderr) + " Ω, " + (rq ? "Q " : "C ") + ResultText(f.c) +
                     " ± " + ResultText(f.c_stderr) + (rq ? " F s^(n-1)" : " F");
  if (rq) text += ", n " + ResultText(f.n) + " ± " + ResultText(f.n_stderr);
  if (f.l) text += ", L " + ResultText(*f.l) + " ± " + ResultText(*f.l_stderr) + " H";
  text += "; Ceff (" + std::string(CeffName(f.model, f.ceff_rule)) + ") " + ResultText(f.ceff) +
          " ± " + ResultText(f.ceff_stderr) + " F; chi2 " + ResultText(f.chi2);
  return text + "\n";
}

}  // namespace cv
