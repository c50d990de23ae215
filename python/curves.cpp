#include <pybind11/stl.h>

#include <memory>

#include "arguments.h"
#include "arrays.h"
#include "errors.h"
#include "measured/text_lines.h"
#include "pickling.h"
#include "pipeline/analysis_request.h"
#include "registration.h"
#include "report/report.h"

namespace py = pybind11;

namespace cv::python {
namespace {

// The getter of a curve's column as a read-only view.
auto ColumnView(Values MeasuredCurve::*column) {
  return [column](const py::object& self) {
    return View(self.cast<const MeasuredCurve&>().*column, self);
  };
}

py::dict CurveDict(const MeasuredCurve& c) {
  py::dict d = py::module_::import("json").attr("loads")(CurveJsonLine(c));
  d["file"] = PathText(c.file);
  return d;
}

py::list Read(const py::object& path, const py::kwargs& kw) {
  // combine=True: `path` is a file, a folder or a list of them, one data set.
  std::vector<std::string> paths;
  AnalysisRequest request;
  SetKeywords(request, kw, "read");
  const bool combine = request.combine;
  FinishRequest(request);
  if (combine && !py::isinstance<py::str>(path) && !py::isinstance<py::bytes>(path) &&
      py::isinstance<py::sequence>(path)) {
    for (const py::handle& p : path.cast<py::sequence>())
      paths.push_back(Path(py::reinterpret_borrow<py::object>(p)));
  } else {
    paths.push_back(Path(path));
  }
  std::vector<MeasuredCurve> curves;
  {
    py::gil_scoped_release release;
    curves = combine ? ReadCombined(paths, request) : ReadCurves(paths.front(), request);
  }
  // Moved into their Python objects, never copied.
  py::list out;
  for (MeasuredCurve& c : curves)
    out.append(py::cast(std::make_shared<MeasuredCurve>(std::move(c))));
  return out;
}

// The spectra left out of a curve by the Kramers-Kronig test, or None.
py::object KkFailures(const MeasuredCurve& c) {
  if (!c.kk_failed) return py::none();
  py::list out;
  for (const MeasuredCurve::KkFailure& f : *c.kk_failed)
    out.append(py::make_tuple(f.potential, f.capacitance, pickling::Text(f.why)));
  return out;
}

// A curve's whole state, for pickle: version 1.
py::tuple CurveState(const MeasuredCurve& c) {
  using namespace pickling;
  return py::make_tuple(1, Text(c.file), c.index, Text(c.layout), Text(c.encoding), Text(c.block),
                        c.frequency, Text(c.direction), Text(c.c_from), Text(c.circuit),
                        Text(c.ceff), Texts(c.columns), Array(c.voltage), Array(c.capacitance),
                        c.per_area, c.area, c.temperature, c.rows_dropped, Texts(c.notes),
                        Pairs(c.metadata), Text(c.scale), c.scale_shift, Array(c.conductance),
                        KkFailures(c), c.kk_kept);
}

std::shared_ptr<MeasuredCurve> CurveOfState(const py::tuple& t) {
  using namespace pickling;
  Check(t, 25, "Curve");
  auto c = std::make_shared<MeasuredCurve>();
  c->file = TextOf(t[1]);
  c->index = t[2].cast<size_t>();
  c->layout = TextOf(t[3]);
  c->encoding = TextOf(t[4]);
  c->block = TextOf(t[5]);
  c->frequency = t[6].cast<std::optional<double>>();
  c->direction = TextOf(t[7]);
  c->c_from = TextOf(t[8]);
  c->circuit = TextOf(t[9]);
  c->ceff = TextOf(t[10]);
  c->columns = TextsOf(t[11]);
  c->voltage = Vector(t[12]);
  c->capacitance = Vector(t[13]);
  c->per_area = t[14].cast<bool>();
  c->area = t[15].cast<std::optional<double>>();
  c->temperature = t[16].cast<std::optional<double>>();
  c->rows_dropped = t[17].cast<size_t>();
  c->notes = TextsOf(t[18]);
  c->metadata = PairsOf(t[19]);
  c->scale = TextOf(t[20]);
  c->scale_shift = t[21].cast<double>();
  c->conductance = Vector(t[22]);
  if (!t[23].is_none()) {
    c->kk_failed.emplace();
    for (const py::handle& f : t[23].cast<py::list>()) {
      auto ft = f.cast<py::tuple>();
      c->kk_failed->push_back({ft[0].cast<double>(), ft[1].cast<double>(), TextOf(ft[2])});
    }
  }
  c->kk_kept = t[24].cast<bool>();
  if (c->capacitance.size() != c->voltage.size() ||
      (!c->conductance.empty() && c->conductance.size() != c->voltage.size()))
    throw std::runtime_error("a pickled cvplot.Curve with columns of unequal lengths");
  return c;
}

}  // namespace

void RegisterCurves(py::module_& m) {
  py::class_<MeasuredCurve, std::shared_ptr<MeasuredCurve>>(
      m, "Curve", "One curve of a measured file: V and C in SI units, and how it was read.")
      .def_property_readonly("V", ColumnView(&MeasuredCurve::voltage),
                             "The voltages, V (on the chosen potential scale); a read-only view.")
      .def_property_readonly("C", ColumnView(&MeasuredCurve::capacitance),
                             "The capacitances, F (F/m² when per_area); a read-only view.")
      .def_property_readonly(
          "file", [](const MeasuredCurve& c) { return PathText(c.file); },
          "The file read, as os.fsdecode gives its name.")
      .def_readonly("index", &MeasuredCurve::index, "The curve's number in its file, from 1.")
      .def_readonly("layout", &MeasuredCurve::layout,
                    "The file's layout: 'EC-Lab .mpt', 'delimited', ...")
      .def_readonly("encoding", &MeasuredCurve::encoding, "The file's text encoding.")
      .def_readonly("block", &MeasuredCurve::block, "The block of the file, '' for a file of one.")
      .def_readonly("frequency", &MeasuredCurve::frequency, "The measuring frequency, Hz, or None.")
      .def_readonly("direction", &MeasuredCurve::direction,
                    "'up', 'down', 'sorted' (direction='any'), or '' for one point.")
      .def_readonly("c_from", &MeasuredCurve::c_from,
                    "How C was had: 'C', 'Cp', 'Cs', 'series', 'parallel'.")
      .def_readonly("columns", &MeasuredCurve::columns, "The columns used, with their units.")
      .def_readonly("per_area", &MeasuredCurve::per_area, "Whether C is a capacitance per area.")
      .def_readonly("area", &MeasuredCurve::area, "The area the file states, m², or None.")
      .def_readonly("temperature", &MeasuredCurve::temperature,
                    "The temperature the file states, K, or None.")
      .def_readonly("rows_dropped", &MeasuredCurve::rows_dropped,
                    "Impedance rows without a C (frequency 0).")
      .def_readonly("notes", &MeasuredCurve::notes,
                    "What the reader passed over, in words (lines of text between rows).")
      .def_readonly("scale", &MeasuredCurve::scale, "The potentials' scale: '', 'SHE' or 'RHE'.")
      .def_property_readonly(
          "kk_failed",
          [](const MeasuredCurve& c) -> py::object {
            if (!c.kk_failed) return py::none();
            py::list out;
            for (const MeasuredCurve::KkFailure& f : *c.kk_failed) {
              py::dict d;
              d["E"] = f.potential;
              d["C"] = f.capacitance;
              d["why"] = f.why;
              out.append(d);
            }
            return out;
          },
          "From impedance spectra: those that failed the Kramers-Kronig test, each a dict of "
          "E [V], C [F] (nan where none) and why; None for a curve not made from spectra.")
      .def_readonly("kk_kept", &MeasuredCurve::kk_kept,
                    "Whether the spectra in kk_failed are among the points (keep_invalid=True).")
      .def_property_readonly(
          "metadata",
          [](const MeasuredCurve& c) {
            py::dict d;
            for (const auto& [k, v] : c.metadata) d[py::str(k)] = v;
            return d;
          },
          "The file's header lines as a dict.")
      .def_property_readonly("label", &MeasuredCurve::Label, "'1 kHz, up, block ...'")
      .def("as_dict", &CurveDict, "The fields of `cvsweep curves --json` for this curve.")
      .def(py::pickle(&CurveState, &CurveOfState))
      .def(
          "__eq__",
          [](const MeasuredCurve& a, const py::object& b) {
            // Equal fields, and columns equal bit for bit.
            return py::isinstance<MeasuredCurve>(b) &&
                   pickling::Comparable(CurveState(a))
                       .equal(pickling::Comparable(CurveState(b.cast<const MeasuredCurve&>())));
          },
          py::is_operator())
      .def("__repr__", [](const MeasuredCurve& c) {
        return Decoded("<cvplot.Curve " + std::to_string(c.index) + " of " +
                       ControlEscaped(c.file) + ": " + c.Label() + ", " +
                       std::to_string(c.voltage.size()) + " points>");
      });

  m.def("read", &Read, py::arg("path"),
        R"(read(path, **options) -> list[Curve]

Reads a measured C-V file (any layout cvsweep reads: delimited tables, EC-Lab
.mpt, Gamry .DTA, CH Instruments, NOVA, PSTrace, Clarius, EasyEXPERT, IC-CAP
.mdm) into its curves: one per block, frequency and sweep direction.

Options, as cvsweep's: columns=(i, j), c_unit='pF', v_unit='mV',
model='series'|'parallel', rs=ohms, frequency=hz (the nearest),
direction='up'|'down'|'any' (any: one curve per frequency in voltage order),
reference='Ag/AgCl'|volts, ph=p (RHE scale), temperature=kelvin (for pH),
constants='model'|'codata', circuit='rc'|'rq' (C_eff of a circuit fitted to
each impedance spectrum, ceff='brug'|'hsu'|'q'), combine=True (`path` a list
of files or folders of spectra, one per potential, read as one data set:
curves per frequency across them, or of C_eff); spectra that fail the
Kramers-Kronig test (cvplot.kk) are left out of those curves, and listed in
each curve's kk_failed, unless keep_invalid=True. `path` is a str, bytes or os.PathLike; a name
that is not UTF-8 opens as os.fsencode gives it.
Raises cvplot.FileError naming file, line and column; ValueError or
TypeError for a setting no file can use.)");
}

}  // namespace cv::python
