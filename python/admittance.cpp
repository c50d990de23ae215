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

py::dict Admittance(const py::object& data, bool t2, const py::handle& mstar, bool dos,
                    const py::handle& vbi, const py::handle& epsr, const py::handle& area,
                    const std::string& model, const py::handle& rs) {
  AdmittanceSettings settings;
  settings.t2 = t2;
  settings.mstar = NumberArgument(mstar, "mstar");
  settings.dos = dos;
  if (!vbi.is_none()) settings.vbi = NumberArgument(vbi, "vbi");
  if (!epsr.is_none()) settings.epsr = NumberArgument(epsr, "epsr");
  if (!area.is_none()) settings.area = NumberArgument(area, "area");
  AdmittanceReading how;
  if (model != "parallel" && model != "series")
    throw py::value_error("the model is one of parallel,series, not '" + model + "'");
  how.model = model == "series" ? CapacitanceModel::Series : CapacitanceModel::Parallel;
  how.series_resistance = NumberArgument(rs, "rs");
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
  m.def("admittance", &Admittance, py::arg("data"), py::kw_only(), py::arg("t2") = true,
        py::arg("mstar") = 1.0, py::arg("dos") = false, py::arg("vbi") = py::none(),
        py::arg("epsr") = py::none(), py::arg("area") = py::none(), py::arg("model") = "parallel",
        py::arg("rs") = 0.0,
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
