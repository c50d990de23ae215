#include <pybind11/stl.h>

#include <memory>
#include <optional>

#include "arguments.h"
#include "arrays.h"
#include "fitting/curve_fit.h"
#include "pipeline/analysis_request.h"
#include "pipeline/mos_curves.h"
#include "registration.h"
#include "report/mos_report.h"

namespace py = pybind11;

namespace cv::python {
namespace {

bool IsPath(const py::handle& o) {
  return py::isinstance<py::str>(o) || py::isinstance<py::bytes>(o) || py::hasattr(o, "__fspath__");
}

// A Curve (shared), or arrays (V, C) or (V, C, G).
MeasuredCurve CurveOf(const py::object& o) {
  if (py::isinstance<MeasuredCurve>(o)) return o.cast<const MeasuredCurve&>();
  if (!py::isinstance<py::sequence>(o) || (py::len(o) != 2 && py::len(o) != 3))
    throw py::type_error("mos() takes a Curve, a path, or arrays (V, C) or (V, C, G)");
  auto seq = o.cast<py::sequence>();
  MeasuredCurve c;
  c.voltage = Vector(seq[0]);
  c.capacitance = Vector(seq[1]);
  if (seq.size() == 3) c.conductance = Vector(seq[2]);
  if (c.voltage.size() != c.capacitance.size() ||
      (seq.size() == 3 && c.conductance.size() != c.voltage.size()))
    throw py::value_error("the arrays differ in length");
  c.file = "(arrays)";
  c.layout = "arrays";
  c.c_from = "C";
  return c;
}

py::dict Dict(const MeasuredCurve& curve, const MosResult& r) {
  py::dict d = py::module_::import("json").attr("loads")(MosJsonLine(curve, r));
  d["file"] = PathText(curve.file);
  for (const char* key : {"Dit_E", "Dit", "Dit_psi"})
    if (d.contains(key)) d[key] = py::module_::import("numpy").attr("asarray")(d[key], "float64");
  if (!d["N_window"].is_none())
    d["N_window"] = py::module_::import("numpy").attr("asarray")(d["N_window"], "float64");
  return d;
}

py::object Mos(const py::object& data, const py::object& low, const py::kwargs& kw) {
  AnalysisRequest request;
  SetKeywords(request, kw, "mos");
  // As cvsweep mos: one curve's device, never a data set of spectra.
  if (request.combine) throw py::value_error("mos takes no combine");
  FinishRequest(request);
  if (!low.is_none()) request.mos.low = "given";  // the method's check: a low curve is there
  const MosOptions options = MosOptionsOf(request);
  AnalysisRequest all = request;
  if (!all.read.model) all.read.model = CapacitanceModel::Parallel;
  all.frequency.reset();
  MosCurves picked;
  if (IsPath(data)) {
    const std::string path = Path(data);
    py::gil_scoped_release release;
    picked = PickMosCurves(ReadCurves(path, all), request.frequency,
                           options.dit == DitMethod::Conductance);
  } else {
    picked.high.push_back(CurveOf(data));
  }
  if (!low.is_none()) {
    if (IsPath(low)) {
      const std::string path = Path(low);
      py::gil_scoped_release release;
      picked.low = ReadCurves(path, all).front();
    } else {
      picked.low = CurveOf(low);
    }
  }
  std::vector<MosResult> results;
  {
    py::gil_scoped_release release;
    for (const MeasuredCurve& c : picked.high)
      results.push_back(
          AnalyzeMosCurves(c, picked.low ? &*picked.low : nullptr, options, picked.frequencies));
  }
  if (results.size() == 1) return Dict(picked.high[0], results[0]);
  py::list out;
  for (size_t i = 0; i < results.size(); ++i) out.append(Dict(picked.high[i], results[i]));
  return out;
}

}  // namespace

void RegisterMos(py::module_& m) {
  m.def("mos", &Mos, py::arg("curve"), py::arg("low") = py::none(),
        R"(mos(curve, low=None, **settings) -> dict

A MOS capacitor from its high-frequency C-V curve: `curve` is a Curve, a
path, or arrays (V, C) or (V, C, G) in V, F and S; `low` the quasi-static or
low-frequency curve of the same device, likewise (a file of several
frequencies gives both). Returns the fields of `cvsweep mos --json`: type,
Cox (Maserjian's extrapolation), tox, Cmin, C_FB, V_FB, N (depletion slope of
1/C², against ψs from `low` where given) and N_window, phi_F, L_D, V_T,
V_midgap, Q_ox and N_ox with phi_ms, Rs and corrected where G is known, and
Dit_E, Dit, Dit_psi as numpy arrays with Dit_method; why, the notes. A path
with several high-frequency curves gives a list of them. Settings: area,
type ('n'|'p'), epsr (11.7), eps_ox (3.9), ni (1e16 m^-3), temperature
(300 K), phi_ms, dit ('high-low'|'terman'|'conductance'), frequency,
constants and the reading settings. Raises cvplot.FitError (a junction's
curve, no accumulation, no common range with `low`, Rs with ωRsCox > 10).)");
}

}  // namespace cv::python
