#include "report/spectrum_report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "report/json_object.h"
#include "report/provenance_report.h"
#include "report/report.h"
#include "report/rounded.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

std::pair<double, double> FrequencyRange(const Spectrum& s) {
  if (s.frequency.empty()) return {0, 0};
  const auto [lo, hi] = std::minmax_element(s.frequency.begin(), s.frequency.end());
  return {*lo, *hi};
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

std::string SpectrumJsonLine(const Spectrum& s, const CircuitFit* fit, const KkTest* kk) {
  const auto [lo, hi] = FrequencyRange(s);
  JsonObject j;
  AddProvenance(j, s, "spectrum");
  j.Add("E", s.potential)
      .Add("E_from", s.potential_from)
      .Add("points", s.frequency.size())
      .Add("f_min", lo)
      .Add("f_max", hi);
  if (s.channel) j.Add("channel", static_cast<size_t>(*s.channel));
  if (s.temperature) j.Add("T", s.temperature);
  if (s.area) j.Add("area", s.area);
  if (fit) {
    const bool rq = fit->model == CircuitModel::RQ;
    // A value the data cannot tell is null, and not_determined says why.
    const auto value = [&](const char* name, const char* error, double x, double dx) {
      if (fit->Determined(name))
        j.Add(name, x).Add(error, dx);
      else
        j.Null(name).Null(error);
    };
    j.Add("circuit", CircuitName(fit->model));
    value("Rs", "Rs_stderr", fit->rs, fit->rs_stderr);
    value("Rp", "Rp_stderr", fit->rp, fit->rp_stderr);
    value(rq ? "Q" : "C", rq ? "Q_stderr" : "C_stderr", fit->c, fit->c_stderr);
    if (rq) value("n", "n_stderr", fit->n, fit->n_stderr);
    if (fit->l) value("L", "L_stderr", *fit->l, *fit->l_stderr);
    value("Ceff", "Ceff_stderr", fit->ceff, fit->ceff_stderr);
    j.Add("ceff", CeffName(fit->model, fit->ceff_rule)).Add("chi2", fit->chi2);
    if (!fit->not_determined.empty())
      j.Raw("not_determined", nlohmann::json(fit->not_determined)
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  if (kk) {
    if (kk->valid)
      j.Add("kk_valid", *kk->valid);
    else
      j.Null("kk_valid");
    if (kk->why.empty())
      j.Null("kk_why");
    else
      j.Add("kk_why", kk->why);
    // Not judged: no figures either.
    if (kk->valid) {
      j.Add("kk_M", size_t(kk->m))
          .Add("kk_mu", kk->mu)
          .Add("kk_chi2", kk->chi2)
          .Add("kk_noise", kk->noise)
          .Add("kk_residual_max", kk->residual_max)
          .Add("kk_residual_rms", kk->residual_rms);
    } else {
      for (const char* key :
           {"kk_M", "kk_mu", "kk_chi2", "kk_noise", "kk_residual_max", "kk_residual_rms"})
        j.Null(key);
    }
    if (kk->inductance) j.Add("kk_L", kk->inductance);
  }
  if (!s.notes.empty())
    j.Raw("notes",
          nlohmann::json(s.notes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return j.Line();
}

std::string CircuitText(const CircuitFit& f) {
  const bool rq = f.model == CircuitModel::RQ;
  // "Rs 12.3 ± 0.4 Ω", or "Rs not determined (at its bound 0 Ω)".
  const auto value = [&](const char* name, double x, double dx, const std::string& unit) {
    const auto it = f.not_determined.find(name);
    if (it != f.not_determined.end())
      return std::string(name) + " not determined (" + it->second + ")";
    return std::string(name) + " " + RoundedWithError(x, dx) + unit;
  };
  std::string text = std::string("    ") + CircuitName(f.model) + ": " +
                     value("Rs", f.rs, f.rs_stderr, " Ω") + ", " +
                     value("Rp", f.rp, f.rp_stderr, " Ω") + ", " +
                     value(rq ? "Q" : "C", f.c, f.c_stderr, rq ? " F s^(n-1)" : " F");
  if (rq) text += ", " + value("n", f.n, f.n_stderr, "");
  if (f.l) text += ", " + value("L", *f.l, *f.l_stderr, " H");
  text += "; Ceff (" + std::string(CeffName(f.model, f.ceff_rule)) + ") " +
          value("Ceff", f.ceff, f.ceff_stderr, " F").substr(5) + "; chi2 " + Rounded(f.chi2, 3);
  return text + "\n";
}

std::string KkText(const KkTest& kk) {
  if (!kk.valid) return "    Kramers-Kronig: not judged, " + kk.why + "\n";
  // Three figures are all a reader weighs; --json gives every digit.
  const auto brief = [](double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", x);
    return std::string(text);
  };
  std::string text = std::string("    Kramers-Kronig: ") + (*kk.valid ? "valid" : "fails") +
                     "; M " + std::to_string(kk.m) + ", mu " + brief(kk.mu) + ", chi2 " +
                     brief(kk.chi2) + ", noise " + brief(kk.noise) + ", residuals max " +
                     brief(kk.residual_max) + ", rms " + brief(kk.residual_rms) + " of |Z|";
  if (kk.inductance) text += ", L " + brief(*kk.inductance) + " H";
  if (!*kk.valid) text += "; " + kk.why;
  return text + "\n";
}

std::string KkCsvHeader() {
  return ProvenanceCsvHeader("spectrum") + ",f,res_real,res_imag\n";
}

std::string KkResidualRows(const Spectrum& s, const KkTest& kk, bool json) {
  std::string rows;
  const std::string head = ProvenanceCsvFields(s) + ",";
  for (size_t i = 0; i < kk.f.size(); ++i) {
    if (json) {
      JsonObject j;
      AddProvenance(j, s, "spectrum");
      j.Add("f", kk.f[i]).Add("res_real", kk.res_real[i]).Add("res_imag", kk.res_imag[i]);
      rows += j.Line();
    } else {
      rows += head + ResultText(kk.f[i]) + "," + ResultText(kk.res_real[i]) + "," +
              ResultText(kk.res_imag[i]) + "\n";
    }
  }
  return rows;
}

}  // namespace cv
