#include <pybind11/stl.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "arguments.h"
#include "arrays.h"
#include "fitting/spectra_curves.h"
#include "pickling.h"
#include "pipeline/analysis_request.h"
#include "registration.h"
#include "report/report.h"

namespace py = pybind11;

namespace cv::python {
namespace {

// A fit result: the fields of `cvsweep fit --json` as attributes and as_dict().
struct PyFit {
  py::dict fields;
};

// The fit's numbers as floats, whole ones too ("r2": 1 is 1.0), but its counts.
py::dict FloatFields(py::dict fields) {
  for (auto [key, value] : fields) {
    const std::string k = py::str(key);
    if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value) && k != "curve" &&
        k != "points_used" && k != "points_dropped")
      fields[key] = py::float_(value.cast<double>());
    if (k == "kk_left_out") {
      py::list potentials;
      for (py::handle e : value) potentials.append(py::float_(e.cast<double>()));
      fields[key] = potentials;
    }
  }
  return fields;
}

// A curve from a Curve object (shared, not copied) or a pair of arrays (V, C).
std::shared_ptr<MeasuredCurve> CurveFrom(const py::object& o) {
  if (py::isinstance<MeasuredCurve>(o)) return o.cast<std::shared_ptr<MeasuredCurve>>();
  auto seq = o.cast<py::sequence>();
  if (seq.size() != 2) throw py::type_error("fit() takes a Curve or a pair of arrays (V, C)");
  auto c = std::make_shared<MeasuredCurve>();
  c->voltage = Vector(seq[0]);
  c->capacitance = Vector(seq[1]);
  if (c->voltage.size() != c->capacitance.size()) throw py::value_error("V and C differ in length");
  c->file = "(arrays)";
  c->layout = "arrays";
  c->c_from = "C";
  return c;
}

// TypeError where a function's required keyword is missing, as Python words it.
void Require(const py::dict& kw, const char* function, const char* name) {
  if (!kw.contains(name) || kw[name].is_none())
    throw py::type_error(std::string(function) + "() missing 1 required keyword-only argument: '" +
                         name + "'");
}

PyFit Fit(const py::object& data, const py::kwargs& kw) {
  Require(kw, "fit", "epsr");
  // window: a pair (from, to) of volts, or the rule's name.
  py::dict settings = py::dict(kw);
  AnalysisRequest request;
  if (settings.contains("window") && !py::isinstance<py::str>(settings["window"]) &&
      !settings["window"].is_none()) {
    py::object window = settings.attr("pop")("window");
    if (!py::isinstance<py::sequence>(window) || py::len(window) != 2)
      throw py::type_error("window must be 'auto', 'min' or a pair (from, to) of volts");
    SetSetting(request, *FindOption("from"), window[py::int_(0)]);
    SetSetting(request, *FindOption("to"), window[py::int_(1)]);
  }
  const std::vector<std::string> given = SetKeywords(request, settings, "fit");
  FinishRequest(request);
  const bool keep_named = std::find(given.begin(), given.end(), "keep_invalid") != given.end();
  std::shared_ptr<MeasuredCurve> curve = CurveFrom(data);
  // The caller's curve stays as it was read.
  if (keep_named)
    curve = std::make_shared<MeasuredCurve>(WithInvalidSpectra(*curve, request.keep_invalid));
  std::string line;
  {
    py::gil_scoped_release release;
    if (request.settings.scale.name.empty() ||
        (curve->scale == request.settings.scale.name &&
         curve->scale_shift == request.settings.scale.shift)) {
      line = FitJsonLine(FitCurve(*curve, request.settings));
    } else {
      MeasuredCurve moved = *curve;  // the caller's curve stays on its own scale
      ApplyScale(moved, request.settings.scale);
      line = FitJsonLine(FitCurve(moved, request.settings));
    }
  }
  py::dict fields = FloatFields(py::module_::import("json").attr("loads")(line));
  fields["file"] = PathText(curve->file);
  return PyFit{fields};
}

py::dict Profile(const py::object& data, const py::kwargs& kw) {
  Require(kw, "profile", "epsr");
  // smooth=0: the three-point slope, as without it.
  py::dict settings = py::dict(kw);
  if (settings.contains("smooth") && py::isinstance<py::int_>(settings["smooth"]) &&
      !py::isinstance<py::bool_>(settings["smooth"]) &&
      settings["smooth"].cast<py::int_>().equal(py::int_(0)))
    settings["smooth"] = py::none();
  AnalysisRequest request;
  SetKeywords(request, settings, "profile");
  FinishRequest(request);
  const std::shared_ptr<MeasuredCurve> curve = CurveFrom(data);
  const AnalysisSettings& s = request.settings;
  std::vector<ProfileRow> rows;
  {
    py::gil_scoped_release release;
    rows = DopingProfile(curve->voltage, curve->capacitance, s.relative_permittivity,
                         AreaFor(*curve, s), s.constants, request.smooth);
  }
  std::vector<double> v, cap, w, n;
  for (const ProfileRow& r : rows) {
    v.push_back(r.voltage);
    cap.push_back(r.capacitance);
    w.push_back(r.width);
    n.push_back(r.doping);
  }
  py::dict out;
  out["V"] = Array(v);
  out["C"] = Array(cap);
  out["W"] = Array(w);
  out["N"] = Array(n);
  return out;
}

}  // namespace

void RegisterFits(py::module_& m) {
  py::class_<PyFit>(m, "FitResult", "A Mott-Schottky fit: the fields of `cvsweep fit --json`.")
      .def(
          "as_dict", [](const PyFit& f) { return py::dict(f.fields); }, "The fields as a dict.")
      .def(py::pickle([](const PyFit& f) { return py::make_tuple(1, f.fields); },
                      [](const py::tuple& t) {
                        pickling::Check(t, 2, "FitResult");
                        return PyFit{t[1].cast<py::dict>()};
                      }))
      .def(
          "__eq__",
          [](const PyFit& a, const py::object& b) {
            return py::isinstance<PyFit>(b) && a.fields.equal(b.cast<const PyFit&>().fields);
          },
          py::is_operator())
      .def("__getattr__",
           [](const PyFit& f, const std::string& name) -> py::object {
             if (!f.fields.contains(name))
               throw py::attribute_error("FitResult has no field '" + name + "'");
             return f.fields[py::str(name)];
           })
      .def("__dir__",
           [](const PyFit& f) {
             py::list names;
             for (auto item : f.fields) names.append(item.first);
             return names;
           })
      .def("__repr__", [](const PyFit& f) {
        auto get = [&](const char* k) { return py::str(f.fields[k]).cast<std::string>(); };
        return "<cvplot.FitResult N=" + get("N") + " ± " + get("N_stderr") +
               " m^-3, Vbi=" + get("Vbi") + " ± " + get("Vbi_stderr") + " V, " +
               get("points_used") + " points>";
      });

  m.def("fit", &Fit, py::arg("curve"),
        R"(fit(curve, *, epsr, area=None, window=None, window_bound=None,
    window_points=None, law='abrupt', temperature=None, reference=None, ph=None,
    constants='model', keep_invalid=None) -> FitResult

Fits 1/C² = a + b V (Mott-Schottky) over `window` (from, to) or a chosen
window: 'auto' (the default: the widest run where N_CV keeps within 10 % and
no bend is significant) or 'min' (window_points points, default 5, around the
least N_CV at V >= window_bound, default -0.5 V). N = 2/(q ε0 εr A² |b|),
Vbi = -a/b, either sign of b; a chosen window adds N_window_spread and
Vbi_window_spread, and N_uncertainty/Vbi_uncertainty are the larger of those
and the standard errors. `curve` is a
Curve or a pair of arrays (V [V], C [F]). The area is `area` (m²), else the
file's. law='power' also fits C = C0/(1 - V/Vj)^m. temperature adds
Vbi_corrected = Vbi - sign(b) kT/q. For a curve from impedance spectra,
keep_invalid=True fits the spectra that failed the Kramers-Kronig test too,
False leaves them out, None as the curve was read; kk_left_out gives the
potentials left out. Raises cvplot.FitError.)");
  m.def("profile", &Profile, py::arg("curve"),
        R"(profile(curve, *, epsr, area=None, smooth=0, constants='model') -> dict

The doping profile: arrays V [V], C [F], W [m] (depletion width) and N [m^-3]
from the local slope of 1/C² (three points, or a line over `smooth` points).)");
}

}  // namespace cv::python
