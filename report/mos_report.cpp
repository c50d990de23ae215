#include "report/mos_report.h"

#include <algorithm>

#include "measured/text_lines.h"
#include "report/json_object.h"
#include "report/provenance_report.h"
#include "report/rounded.h"

namespace cv {
namespace {

std::string RoundedOrDash(const std::optional<double>& x) {
  return x && std::isfinite(*x) ? Rounded(*x) : "-";
}

}  // namespace

std::string MosJsonLine(const MeasuredCurve& curve, const MosResult& r) {
  JsonObject o;
  AddProvenance(o, curve);
  o.Add("type", std::string(1, r.type)).Add("type_from", r.type_from_shape ? "shape" : "given");
  o.Add("Cox", r.Cox).Add("Cox_stderr", r.Cox_stderr).Add("Cmax", r.Cmax).Add("Cmin", r.Cmin);
  o.Add("long_extrapolation", r.long_extrapolation);
  o.Add("tox", r.tox).Add("C_FB", r.C_FB).Add("V_FB", r.V_FB).Add("V_FB_stderr", r.V_FB_stderr);
  o.Add("N", r.N).Add("N_stderr", r.N_stderr);
  if (r.N_window)
    o.Raw("N_window", JsonNumbers(std::vector<double>{(*r.N_window)[0], (*r.N_window)[1]}));
  else
    o.Null("N_window");
  o.Add("phi_F", r.phi_F).Add("L_D", r.L_D).Add("V_T", r.V_T).Add("V_midgap", r.V_midgap);
  if (r.Q_ox) o.Add("Q_ox", r.Q_ox).Add("N_ox", r.N_ox);
  if (r.Rs) o.Add("Rs", r.Rs);
  o.Add("corrected", r.corrected);
  if (!r.dit_method.empty()) {
    o.Add("Dit_method", r.dit_method);
    o.Raw("Dit_E", JsonNumbers(r.dit_E))
        .Raw("Dit", JsonNumbers(r.dit))
        .Raw("Dit_psi", JsonNumbers(r.dit_psi));
  }
  std::string why = "[";
  for (size_t i = 0; i < r.why.size(); ++i) why += (i ? "," : "") + JsonString(r.why[i]);
  o.Raw("why", why + "]");
  return o.Line();
}

std::string MosText(const MeasuredCurve& curve, const MosResult& r) {
  std::string t = ControlEscaped(curve.file);
  const std::string label = curve.Label();
  if (!label.empty()) t += " (" + ControlEscaped(label) + ")";
  t += ": MOS capacitor, type " + std::string(1, r.type) +
       (r.type_from_shape ? " (from the shape)" : "") + "\n";
  t += "  Cox " + RoundedWithError(r.Cox, r.Cox_stderr) + " F" +
       (r.tox ? ", tox " + Rounded(*r.tox, 4) + " m" : "") + "; C from " + Rounded(r.Cmin) +
       " to " + Rounded(r.Cmax) + " F\n";
  if (r.N) {
    t += "  N " + (r.N_stderr ? RoundedWithError(*r.N, *r.N_stderr) : RoundedOrDash(r.N)) +
         " m^-3 over " + Rounded((*r.N_window)[0], 4) + " to " + Rounded((*r.N_window)[1], 4) +
         " V; L_D " + RoundedOrDash(r.L_D) + " m, phi_F " + RoundedOrDash(r.phi_F) + " V\n";
    t += "  C_FB " + RoundedOrDash(r.C_FB) + " F, V_FB " +
         (r.V_FB_stderr ? RoundedWithError(*r.V_FB, *r.V_FB_stderr) : RoundedOrDash(r.V_FB)) +
         " V, V_midgap " + RoundedOrDash(r.V_midgap) + " V, V_T " + RoundedOrDash(r.V_T) + " V\n";
  }
  if (r.Q_ox)
    t += "  Q_ox " + RoundedOrDash(r.Q_ox) + " C/m², N_ox " + RoundedOrDash(r.N_ox) + " m^-2\n";
  if (r.Rs) t += "  Rs " + RoundedOrDash(r.Rs) + " Ω, C and G corrected\n";
  if (!r.dit.empty()) {
    const auto [lo, hi] = std::minmax_element(r.dit.begin(), r.dit.end());
    t += "  Dit (" + r.dit_method + ") " + Rounded(*lo, 3) + " to " + Rounded(*hi, 3) +
         " m^-2 eV^-1 at " + std::to_string(r.dit.size()) + " energies, " +
         Rounded(r.dit_E.front(), 3) + " to " + Rounded(r.dit_E.back(), 3) + " eV from midgap\n";
  }
  for (const std::string& w : r.why) t += "  note: " + ControlEscaped(w) + "\n";
  return t;
}

}  // namespace cv
