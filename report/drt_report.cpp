#include "report/drt_report.h"

#include "report/json_object.h"
#include "report/provenance_report.h"
#include "report/report.h"
#include "report/spectrum_report.h"

namespace cv {
namespace {

std::string PeakJson(const DrtPeak& p) {
  JsonObject j;
  j.Add("tau", p.tau)
      .Add("f", p.f)
      .Add("R", p.r)
      .Add("area_fraction", p.area_fraction)
      .Add("tau_from", p.tau_from)
      .Add("tau_to", p.tau_to)
      .Add("spurious", p.spurious);
  std::string line = j.Line();
  line.pop_back();  // the "\n"
  return line;
}

JsonObject Head(const Spectrum& s) {
  JsonObject j;
  AddProvenance(j, s, "spectrum");
  j.Add("E", s.potential);
  return j;
}

}  // namespace

std::string DrtJsonLine(const Spectrum& s, const Drt& d, std::optional<bool> kk_valid) {
  JsonObject j = Head(s);
  j.Add("R_inf", d.r_inf);
  if (d.inductance) j.Add("L", d.inductance);
  j.Add("R_pol", d.r_pol).Add("lambda", d.lambda).Add("lambda_rule", d.lambda_rule);
  if (kk_valid)
    j.Add("kk_valid", *kk_valid);
  else
    j.Null("kk_valid");
  j.Add("tau_is", "1/(2*pi*f)");
  std::string peaks = "[";
  for (size_t i = 0; i < d.peaks.size(); ++i) peaks += (i ? "," : "") + PeakJson(d.peaks[i]);
  j.Raw("peaks", peaks + "]");
  return j.Line();
}

std::string DrtText(const Spectrum& s, const Drt& d, std::optional<bool> kk_valid) {
  std::string text = SpectrumText(s) + "    R_inf " + ResultText(d.r_inf) + " Ω";
  if (d.inductance) text += ", L " + ResultText(*d.inductance) + " H";
  text += ", R_pol " + ResultText(d.r_pol) + " Ω; λ " + ResultText(d.lambda) + " (" +
          d.lambda_rule + ")";
  text += kk_valid ? (*kk_valid ? "; Kramers-Kronig valid" : "; fails Kramers-Kronig") : "";
  text += "\n";
  for (const DrtPeak& p : d.peaks)
    text += "    peak τ " + ResultText(p.tau) + " s (f " + ResultText(p.f) + " Hz): R " +
            ResultText(p.r) + " Ω, " + ResultText(100 * p.area_fraction) + " %" +
            (p.spurious ? ", spurious" : "") + "\n";
  return text;
}

std::string DrtGammaHeader() {
  return ProvenanceCsvHeader("spectrum") + ",tau,gamma\n";
}

std::string DrtGammaRows(const Spectrum& s, const Drt& d) {
  const std::string head = ProvenanceCsvFields(s) + ",";
  std::string text;
  for (size_t k = 0; k < d.tau.size(); ++k)
    text += head + ResultText(d.tau[k]) + "," + ResultText(d.gamma[k]) + "\n";
  return text;
}

std::string DrtGammaJsonLine(const Spectrum& s, const Drt& d) {
  JsonObject j = Head(s);
  j.Raw("tau", JsonNumbers(d.tau)).Raw("gamma", JsonNumbers(d.gamma));
  return j.Line();
}

}  // namespace cv
