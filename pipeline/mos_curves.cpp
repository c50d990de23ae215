#include "pipeline/mos_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "fitting/curve_fit.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

const std::string* Find(const Metadata& metadata, std::string_view key) {
  for (const auto& [k, v] : metadata)
    if (k == key) return &v;
  return nullptr;
}

// An IC-CAP size as the header writes it: "160.0u", "1.000", "3".
std::optional<double> Size(const Metadata& metadata, std::string_view key) {
  const std::string* text = Find(metadata, key);
  if (!text) return std::nullopt;
  char* end = nullptr;
  double x = std::strtod(text->c_str(), &end);
  if (end == text->c_str()) return std::nullopt;
  const std::string suffix(end);
  if (suffix == "u")
    x *= 1e-6;
  else if (suffix == "n")
    x *= 1e-9;
  else if (suffix == "m")
    x *= 1e-3;
  else if (!suffix.empty())
    return std::nullopt;
  return x > 0 && std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

struct Gate {
  std::vector<double> v;
  MosCurve curve;
};

Gate GateCurve(const MeasuredCurve& c) {
  Gate g;
  const double s = GateSign(c);
  g.v.assign(c.voltage.begin(), c.voltage.end());
  for (double& v : g.v) v *= s;
  g.curve = {{}, c.capacitance, c.conductance, c.frequency};
  return g;
}

}  // namespace

double GateSign(const MeasuredCurve& curve) {
  const std::string* comment = Find(curve.metadata, "COMMENT");
  return comment && comment->find("B-High") != std::string::npos &&
                 comment->find("G-Low") != std::string::npos
             ? -1
             : 1;
}

MosOptions MosOptionsOf(const AnalysisRequest& r) {
  MosOptions o;
  o.area = r.settings.area;
  o.type = r.mos.type;
  if (r.mos.eps_ox) o.eps_ox = *r.mos.eps_ox;
  if (r.settings.relative_permittivity > 0) o.eps_s = r.settings.relative_permittivity;
  if (r.mos.ni) o.ni = *r.mos.ni;
  if (r.settings.temperature) o.temperature = *r.settings.temperature;
  o.phi_ms = r.mos.phi_ms;
  o.constants = r.settings.constants;
  o.dit = r.mos.dit == "high-low"      ? DitMethod::HighLow
          : r.mos.dit == "terman"      ? DitMethod::Terman
          : r.mos.dit == "conductance" ? DitMethod::Conductance
                                       : DitMethod::Auto;
  if (r.settings.temperature_from_file)
    throw SettingError("the MOS analysis takes the temperature in K (default 300), not 'file'",
                       "temperature");
  if (o.dit == DitMethod::HighLow && !r.mos.low)
    throw SettingError("the high-low method needs the low-frequency curve", "dit,low");
  return o;
}

MosResult AnalyzeMosCurves(const MeasuredCurve& high, const MeasuredCurve* low, MosOptions o,
                           const std::vector<MeasuredCurve>& frequencies) {
  std::vector<std::string> why;
  if (high.per_area) {
    o.area = 1;
  } else if (!o.area && high.area) {
    o.area = high.area;
  } else if (!o.area) {
    const auto w = Size(high.metadata, "MAIN.W"), l = Size(high.metadata, "MAIN.L");
    if (w && l) {
      o.area = *w * *l * Size(high.metadata, "MAIN.NF").value_or(1) *
               Size(high.metadata, "MAIN.M").value_or(1);
      why.push_back("area " + ShortestText(*o.area) +
                    " m², the gate's W × L × NF × M from the file's header");
    }
  }
  Gate h = GateCurve(high);
  h.curve.voltage = h.v;
  if (GateSign(high) < 0)
    why.push_back("the file applies V to the substrate (B-High, G-Low): the gate's voltage is -V");
  std::optional<Gate> l;
  if (low) {
    l = GateCurve(*low);
    l->curve.voltage = l->v;
  }
  const DitMethod method = o.dit;
  // The conductance method maps V to ψs as Terman's does, with N from the
  // floor, which the traps' stretch leaves alone.
  if (method == DitMethod::Conductance) o.dit = DitMethod::Terman;
  MosResult r = AnalyzeMos(h.curve, l ? &l->curve : nullptr, o);
  if (method == DitMethod::Conductance) {
    std::vector<Gate> gates;
    for (const MeasuredCurve& c : frequencies) gates.push_back(GateCurve(c));
    std::vector<MosCurve> curves;
    for (Gate& g : gates) {
      g.curve.voltage = g.v;
      curves.push_back(g.curve);
    }
    DitByConductance(curves, o, r);
  }
  r.why.insert(r.why.begin(), why.begin(), why.end());
  return r;
}

MosCurves PickMosCurves(std::vector<MeasuredCurve> curves, std::optional<double> frequency,
                        bool conductance) {
  auto frequency_of = [](const MeasuredCurve& c) { return c.frequency.value_or(0); };
  double lowest = INFINITY, highest = -INFINITY;
  for (const MeasuredCurve& c : curves) {
    lowest = std::min(lowest, frequency_of(c));
    highest = std::max(highest, frequency_of(c));
  }
  const bool several = lowest < highest;
  MosCurves picked;
  if (conductance) {
    for (const MeasuredCurve& c : curves)
      if (std::none_of(picked.frequencies.begin(), picked.frequencies.end(),
                       [&](const MeasuredCurve& f) { return f.frequency == c.frequency; }))
        picked.frequencies.push_back(c);
  } else if (several) {
    for (const MeasuredCurve& c : curves)
      if (frequency_of(c) == lowest && !picked.low) picked.low = c;
  }
  if (frequency) {
    picked.high = SelectCurves(std::move(curves), frequency, std::nullopt);
  } else {
    for (MeasuredCurve& c : curves)
      if (!several || frequency_of(c) == highest) picked.high.push_back(std::move(c));
  }
  return picked;
}

}  // namespace cv
