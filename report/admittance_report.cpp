#include "report/admittance_report.h"

#include <cstdio>

#include "measured/text_lines.h"
#include "report/json_object.h"
#include "report/provenance_report.h"
#include "report/report.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

// A temperature in words: 4 digits (123, 163.1 K).
std::string Kelvin(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", t);
  return text;
}

}  // namespace

std::string InflectionJsonLine(const AdmittanceCurve& c, const Inflection& in) {
  JsonObject j;
  j.Add("kind", "inflection");
  AddProvenance(j, c, "curve");
  j.Add("T", c.temperature).Add("T_from", c.temperature_from).Add("bias", c.bias);
  const bool found = !in.method.empty();
  j.Add("f0", found ? std::optional<double>(in.f0) : std::nullopt)
      .Add("f0_stderr", found ? std::optional<double>(in.f0_stderr) : std::nullopt)
      .Add("f0_G", in.f0_g)
      .Add("C_hf", found ? std::optional<double>(in.c_hf) : std::nullopt)
      .Add("dC", found ? std::optional<double>(in.dc) : std::nullopt)
      .Add("method", in.method)
      .Add("in_window", in.in_window);
  if (!in.why.empty()) j.Add("why", in.why);
  return j.Line();
}

std::string ArrheniusJsonLine(const AdmittanceResult& r, const Arrhenius& a) {
  JsonObject j;
  j.Add("kind", "arrhenius")
      .Add("bias", a.bias)
      .Add("trap", a.trap)
      .Add("Ea", a.ea)
      .Add("Ea_stderr", a.ea_stderr)
      .Add("Ea_uncertainty", a.ea_uncertainty)
      .Add("Ea_spread", a.ea_spread)
      .Add("T_from", a.t_from)
      .Add("T_to", a.t_to);
  if (a.t2)
    j.Add("xi", a.prefactor).Add("xi_stderr", a.prefactor_stderr);
  else
    j.Null("xi").Null("xi_stderr").Add("nu0", a.prefactor).Add("nu0_stderr", a.prefactor_stderr);
  j.Add("sigma", a.sigma)
      .Add("sigma_stderr", a.sigma_stderr)
      .Add("mstar", a.mstar)
      .Add("t2", a.t2)
      .Add("points_used", a.used.size());
  j.Raw("temperatures", JsonNumbers(Values(a.temperatures.begin(), a.temperatures.end())));
  j.Raw("f0", JsonNumbers(Values(a.f0.begin(), a.f0.end())));
  std::string files = "[";
  for (size_t k = 0; k < a.used.size(); ++k)
    files += (k ? "," : "") + JsonString(r.curves[a.used[k]].file);
  j.Raw("files", files + "]");
  std::string left_out = "[";
  for (size_t k = 0; k < a.left_out.size(); ++k) {
    const AdmittanceCurve& c = r.curves[a.left_out[k].first];
    JsonObject o;
    AddProvenance(o, c, "curve");
    o.Add("T", c.temperature).Add("why", a.left_out[k].second);
    std::string line = o.Line();
    line.pop_back();  // the newline
    if (k) left_out += ',';
    left_out += line;
  }
  j.Raw("left_out", left_out + "]");
  return j.Line();
}

std::string DosJsonLine(const AdmittanceResult& r, const DensityOfStates& d) {
  const AdmittanceCurve& c = r.curves[d.curve];
  JsonObject j;
  j.Add("kind", "dos");
  AddProvenance(j, c, "curve");
  j.Add("T", d.temperature)
      .Add("bias", c.bias)
      .Add("W", d.width)
      .Raw("E", JsonNumbers(d.energy))
      .Raw("Nt", JsonNumbers(d.nt));
  return j.Line();
}

std::string InflectionCsvHeader() {
  return ProvenanceCsvHeader("curve") +
         ",T [K],bias [V],f0 [Hz],f0_stderr [Hz],f0_G [Hz],C_hf [F],dC [F],method,in_window,why\n";
}

std::string InflectionCsvRow(const AdmittanceCurve& c, const Inflection& in) {
  const bool found = !in.method.empty();
  return ProvenanceCsvFields(c) + ',' + CsvNumber(c.temperature) + ',' + CsvNumber(c.bias) + ',' +
         CsvNumber(found ? std::optional<double>(in.f0) : std::nullopt) + ',' +
         CsvNumber(found ? std::optional<double>(in.f0_stderr) : std::nullopt) + ',' +
         CsvNumber(in.f0_g) + ',' +
         CsvNumber(found ? std::optional<double>(in.c_hf) : std::nullopt) + ',' +
         CsvNumber(found ? std::optional<double>(in.dc) : std::nullopt) + ',' + in.method + ',' +
         (in.in_window ? "true" : "false") + ',' + CsvField(in.why) + '\n';
}

std::string AdmittanceText(const AdmittanceResult& r) {
  std::string text;
  for (size_t i = 0; i < r.curves.size(); ++i) {
    const AdmittanceCurve& c = r.curves[i];
    const Inflection& in = r.inflections[i];
    text += ControlEscaped(c.file) + " (" + std::to_string(c.index) +
            "): T = " + ShortestText(*c.temperature) + " K";
    if (c.bias) text += ", bias " + ShortestText(*c.bias) + " V";
    if (!in.method.empty())
      text += ": f0 = " + ResultText(in.f0) + " ± " + ResultText(in.f0_stderr) + " Hz (" +
              in.method + "), dC = " + ResultText(in.dc) + " F";
    if (in.f0_g) text += ", G/ω peak " + ResultText(*in.f0_g) + " Hz";
    text += in.in_window ? "\n" : "; not used: " + in.why + "\n";
  }
  for (const Arrhenius& a : r.arrhenius) {
    text += "Arrhenius";
    if (a.bias) text += " at " + ShortestText(*a.bias) + " V";
    if (r.arrhenius.size() > 1) text += ", trap " + std::to_string(a.trap);
    text += std::string(a.t2 ? " (ln ω0/T²)" : " (ln ω0)") + " over " +
            std::to_string(a.used.size()) + " curves, " + Kelvin(a.t_from) + "–" + Kelvin(a.t_to) +
            " K: Ea = " + ResultText(a.ea) + " ± " + ResultText(a.ea_uncertainty) + " eV";
    if (a.ea_uncertainty > a.ea_stderr)
      text += " (its spread over sub-runs; standard error " + ResultText(a.ea_stderr) + " eV)";
    text += ", ";
    text += a.t2 ? "xi = " + ResultText(a.prefactor) +
                       " s^-1 K^-2, sigma = " + ResultText(*a.sigma) +
                       " m² (m* = " + ShortestText(a.mstar) + " m0)"
                 : "nu0 = " + ResultText(a.prefactor) + " s^-1";
    text += '\n';
    for (const auto& [i, why] : a.left_out)
      text += "  left out: " + ControlEscaped(r.curves[i].file) + " (" +
              Kelvin(*r.curves[i].temperature) + " K): " + why + "\n";
  }
  return text;
}

}  // namespace cv
