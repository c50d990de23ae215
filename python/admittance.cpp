#include "fitting/admittance.h"

#include <pybind11/stl.h>

#include <memory>
#include <optional>

#include "arguments.h"
#include "fitting/spectra_curves.h"
#include "measured/spectrum.h"
#include "pipeline/admittance_files.h"
#include "registration.h"
#include "report/admittance_report.h"

namespace py = pybind11;

namespace cv::python {
namespace {

py::object Parsed(const std::string& line) {
  return py::module_::import("json").attr("loads")(line);
}

// The C-f curves of `data`: a path (a folder: its files), a list of paths,
// or spectra that cvplot.spectra() gave.
std::vector<AdmittanceCurve> CurvesOf(const py::object& data, const AdmittanceReading& how) {
  std::vector<py::object> items;
  if (py::isinstance<Spectrum>(data) || py::isinstance<py::str>(data) ||
      py::isinstance<py::bytes>(data) || !py::isinstance<py::sequence>(data)) {
    items.push_back(data);
  } else {
    for (const py::handle& item : data.cast<py::sequence>())
      items.push_back(py::reinterpret_borrow<py::object>(item));
  }
  std::vector<Spectrum> spectra;
  std::vector<std::string> paths;
  for (const py::object& item : items) {
    if (py::isinstance<Spectrum>(item))
      spectra.push_back(item.cast<const Spectrum&>());
    else
      paths.push_back(Path(item));
  }
  py::gil_scoped_release release;
  std::vector<AdmittanceCurve> curves = AdmittanceCurves(spectra, how);
  for (AdmittanceCurve& c : ReadAdmittanceCurves(paths, how)) curves.push_back(std::move(c));
  return curves;
}

py::dict Admittance(const py::object& data, const py::kwargs& kw) {
  py::dict settings_kw = py::dict(kw);
  AnalysisRequest request;
  // t2=False is cvsweep's --no-t2.
  if (settings_kw.contains("t2")) {
    py::object t2 = settings_kw.attr("pop")("t2");
    if (!py::isinstance<py::bool_>(t2)) throw py::type_error("t2 must be True or False");
    SetFlag(request, *FindOption("no_t2"), !t2.cast<bool>());
  }
  SetKeywords(request, settings_kw, "admittance");
  FinishRequest(request);
  const AdmittanceSettings settings = AdmittanceSettingsOf(request);
  const AdmittanceReading how = AdmittanceReadingOf(request);
  // The refusals of cvsweep admittance, in its words.
  if (py::isinstance<py::sequence>(data) && !py::isinstance<py::str>(data) &&
      !py::isinstance<py::bytes>(data) && py::len(data) == 0)
    throw py::value_error("no file given");
  CheckAdmittanceSettings(settings, how, false);
  std::vector<AdmittanceCurve> curves = CurvesOf(data, how);
  AdmittanceResult result;
  {
    py::gil_scoped_release release;
    result = AnalyzeAdmittance(std::move(curves), settings);
  }
  py::list inflections, lines, states;
  for (size_t i = 0; i < result.curves.size(); ++i) {
    py::dict d = Parsed(InflectionJsonLine(result.curves[i], result.inflections[i]));
    d["file"] = PathText(result.curves[i].file);
    inflections.append(d);
  }
  for (const Arrhenius& a : result.arrhenius) lines.append(Parsed(ArrheniusJsonLine(result, a)));
  for (const DensityOfStates& s : result.dos) {
    py::dict d = Parsed(DosJsonLine(result, s));
    d["file"] = PathText(result.curves[s.curve].file);
    states.append(d);
  }
  py::dict out;
  out["inflections"] = inflections;
  out["arrhenius"] = lines;
  out["dos"] = states;
  return out;
}

}  // namespace

void RegisterAdmittance(py::module_& m) {
  m.def("admittance", &Admittance, py::arg("data"),
        R"(admittance(data, *, t2=True, mstar=1.0, dos=False, vbi=None, epsr=None,
           area=None, model='parallel', rs=0.0) -> dict

Admittance spectroscopy of C-f curves at many temperatures: `data` is a
path, a folder, a list of them, or spectra from cvplot.spectra(). Returns
{'inflections': [...], 'arrhenius': [...], 'dos': [...]}, each item the
dict of a line of `cvsweep admittance --json`: per curve f0 of
C = C_hf + dC/(1 + (f/f0)^2) with f0_stderr, method and in_window; per bias
Ea and Ea_stderr (eV) from ln(w0/T^2) (t2=False: ln w0) against 1/T, xi and
the capture cross-section sigma (m^2, m* = mstar m0), one line per trap
over the longest run of temperatures where its step stays the same
feature, with Ea_uncertainty, T_from, T_to and the curves left_out; with
dos=True (vbi and epsr needed, and an area) E (eV) and Nt (m^-3 eV^-1) per
curve. Raises cvplot.FileError (no temperature for a file), cvplot.FitError
(fewer than 2 usable temperatures or no trap, each curve left out named) or
ValueError (the settings cvsweep refuses: vbi, epsr or area without dos,
rs < 0, no data).)");
}

}  // namespace cv::python
