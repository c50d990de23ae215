#include "curves.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <optional>

#include "measured/column_names.h"
#include "fitting/curve_fit.h"
#include "fitting/doping_profile.h"
#include "measured/measured_data.h"
#include "report/report.h"
#include "fitting/setting_checks.h"
#include "measured/text_lines.h"
#include "command/sweep_record.h"
#include "errors.h"
#include "runtime/convert.h"
#include "runtime/shortest_text.h"

namespace py = pybind11;

namespace cv::python {
namespace {

py::array_t<double> Array(std::span<const double> values) {
  return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// A read-only view of a column of `owner`'s, which it keeps alive: a curve of
// a million points hands out its V and C without copying them.
py::array_t<double> View(const Values& values, const py::object& owner) {
  py::array_t<double> a(static_cast<py::ssize_t>(values.size()), values.data(), owner);
  a.attr("setflags")(py::arg("write") = false);
  return a;
}

// The getter of a curve's column as a read-only view.
auto ColumnView(Values MeasuredCurve::*column) {
  return [column](const py::object& self) {
    return View(self.cast<const MeasuredCurve&>().*column, self);
  };
}

Values Vector(const py::handle& h) {
  auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(h);
  if (!a || a.ndim() != 1) throw py::value_error("expected a one-dimensional array of numbers");
  return Values(a.data(), a.data() + a.size());
}

// A path as the system names it: str, bytes or os.PathLike, with the bytes
// of a name that is not UTF-8 kept as they are (os.fsencode).
std::string Path(const py::object& path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// A file name for Python: the bytes os.fsdecode would give back.
py::object PathText(const std::string& path) {
  return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

// Raises ValueError where the shared rule refuses a setting.
void Check(const Problem& problem) {
  if (problem) throw py::value_error(*problem);
}

// A number argument, or a TypeError that names it.
double NumberArgument(const py::handle& value, const char* name) {
  if (py::isinstance<py::bool_>(value) || !PyNumber_Check(value.ptr()))
    throw py::type_error(std::string(name) + " must be a number, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
  const double x = PyFloat_AsDouble(value.ptr());
  if (x == -1 && PyErr_Occurred()) throw py::error_already_set();
  return x;
}

// A text argument, or a TypeError that names it.
std::string TextArgument(const py::handle& value, const char* name) {
  if (!py::isinstance<py::str>(value))
    throw py::type_error(std::string(name) + " must be a str, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
  return value.cast<std::string>();
}

// A fit result: the fields of `cvsweep fit --json` as attributes and as_dict().
struct PyFit {
  py::dict fields;
};

py::dict ParseJson(const std::string& line) {
  return py::module_::import("json").attr("loads")(line);
}

// The fit's numbers as floats, whole ones too ("r2": 1 is 1.0), but its counts.
py::dict FloatFields(py::dict fields) {
  for (auto [key, value] : fields) {
    const std::string k = py::str(key);
    if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value) && k != "curve" &&
        k != "points_used" && k != "points_dropped")
      fields[key] = py::float_(value.cast<double>());
  }
  return fields;
}

std::optional<double> OptionalNumber(const py::object& o, const char* name) {
  if (o.is_none()) return std::nullopt;
  return NumberArgument(o, name);
}

// The reading options from keyword arguments.
ReadOptions ReadOptionsFrom(const py::kwargs& kw) {
  ReadOptions o;
  for (auto [key, value] : kw) {
    const std::string k = py::str(key);
    if (k == "columns") {
      auto pair = value.cast<std::pair<int, int>>();
      if (pair.first < 1 || pair.second < 1) throw py::value_error("columns count from 1");
      o.columns = pair;
    } else if (k == "c_unit" || k == "v_unit") {
      const Role role = k == "c_unit" ? Role::Capacitance : Role::Voltage;
      const auto scale = UnitScale(value.cast<std::string>(), role);
      if (!scale) throw py::value_error(k + ": unknown unit '" + value.cast<std::string>() + "'");
      (role == Role::Capacitance ? o.capacitance_unit : o.voltage_unit) = *scale;
    } else if (k == "model") {
      const std::string m = value.cast<std::string>();
      if (m != "series" && m != "parallel")
        throw py::value_error("model is 'series' or 'parallel'");
      o.model = m == "series" ? CapacitanceModel::Series : CapacitanceModel::Parallel;
    } else if (k == "rs") {
      o.series_resistance = NumberArgument(value, "rs");
      Check(SeriesResistanceProblem(o.series_resistance));
    } else if (k == "direction" && !value.is_none()) {
      const std::string d = TextArgument(value, "direction");
      Check(DirectionProblem(d));
      o.sorted_by_voltage = d == "any";
    } else if (k != "frequency" && k != "direction" && k != "reference" && k != "ph" &&
               k != "temperature" && k != "constants") {
      throw py::type_error("read() got an unexpected keyword argument '" + k + "'");
    }
  }
  return o;
}

Constants ConstantsNamed(const std::string& name) {
  if (name == "model") return kModelConstants;
  if (name == "codata") return kCodataConstants;
  throw py::value_error("constants is 'model' or 'codata'");
}

std::optional<std::string> OptionalString(const py::kwargs& kw, const char* key) {
  if (!kw.contains(key) || kw[key].is_none()) return std::nullopt;
  return TextArgument(kw[key], key);
}
std::optional<double> OptionalNumber(const py::kwargs& kw, const char* key) {
  if (!kw.contains(key)) return std::nullopt;
  return OptionalNumber(py::reinterpret_borrow<py::object>(kw[key]), key);
}

// An optional number that the shared rule `check` accepts.
std::optional<double> Checked(std::optional<double> value, Problem (*check)(double)) {
  if (value) Check(check(*value));
  return value;
}

py::list Read(const py::object& path, const py::kwargs& kw) {
  const std::string file = Path(path);
  const ReadOptions options = ReadOptionsFrom(kw);
  const auto frequency = Checked(OptionalNumber(kw, "frequency"), FrequencyProblem);
  const auto direction = OptionalString(kw, "direction");
  const auto reference = OptionalString(kw, "reference");
  const auto ph = Checked(OptionalNumber(kw, "ph"), PhProblem);
  const auto temperature = Checked(OptionalNumber(kw, "temperature"), TemperatureProblem);
  const Constants constants = ConstantsNamed(OptionalString(kw, "constants").value_or("model"));
  std::vector<MeasuredCurve> curves = Translated([&] {
    py::gil_scoped_release release;
    auto selected = SelectCurves(ReadMeasuredFile(file, options), frequency, direction);
    const PotentialScale scale = MakePotentialScale(reference, ph, temperature, constants);
    for (MeasuredCurve& c : selected) ApplyScale(c, scale);
    return selected;
  });
  // Moved into their Python objects, never copied.
  py::list out;
  for (MeasuredCurve& c : curves)
    out.append(py::cast(std::make_shared<MeasuredCurve>(std::move(c))));
  return out;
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

PyFit Fit(const py::object& data, double epsr, std::optional<double> area, const py::object& window,
          const std::string& law, std::optional<double> temperature,
          std::optional<std::string> reference, std::optional<double> ph,
          const std::string& constants) {
  if (law != "abrupt" && law != "power") throw py::value_error("law is 'abrupt' or 'power'");
  Check(PermittivityProblem(epsr));
  if (area) Check(AreaProblem(*area));
  if (temperature) Check(TemperatureProblem(*temperature));
  if (ph) Check(PhProblem(*ph));
  const std::shared_ptr<MeasuredCurve> curve = CurveFrom(data);
  AnalysisSettings s;
  s.relative_permittivity = epsr;
  s.area = area;
  s.constants = ConstantsNamed(constants);
  s.temperature = temperature;
  s.power_law = law == "power";
  if (!window.is_none()) {
    auto w = window.cast<std::pair<double, double>>();
    s.from = w.first;
    s.to = w.second;
    Check(WindowProblem(s.from, s.to));
  }
  std::string line = Translated([&] {
    py::gil_scoped_release release;
    const PotentialScale scale = MakePotentialScale(reference, ph, temperature, s.constants);
    if (scale.name.empty()) return FitJsonLine(FitCurve(*curve, s));
    MeasuredCurve moved = *curve;  // the caller's curve stays on its own scale
    ApplyScale(moved, scale);
    return FitJsonLine(FitCurve(moved, s));
  });
  py::dict fields = FloatFields(ParseJson(line));
  fields["file"] = PathText(curve->file);
  return PyFit{fields};
}

py::dict Profile(const py::object& data, double epsr, std::optional<double> area, int smooth,
                 const std::string& constants) {
  const std::shared_ptr<MeasuredCurve> curve = CurveFrom(data);
  AnalysisSettings s;
  s.relative_permittivity = epsr;
  s.area = area;
  const Constants c = ConstantsNamed(constants);
  std::vector<ProfileRow> rows = Translated([&] {
    py::gil_scoped_release release;
    return DopingProfile(curve->voltage, curve->capacitance, epsr, AreaFor(*curve, s), c, smooth);
  });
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

// The text a number argument stands for: a str as it is, a number as the
// shortest text that reads back as it.
std::string Text(const py::handle& h) {
  if (py::isinstance<py::str>(h)) return h.cast<std::string>();
  if (py::isinstance<py::bool_>(h) || !PyNumber_Check(h.ptr()))
    throw py::type_error("sweep() takes numbers or texts, not " +
                         std::string(py::str(py::type::handle_of(h).attr("__name__"))));
  // An int exactly as written, however large: the window reads it as text too.
  if (py::isinstance<py::int_>(h)) return py::str(h);
  return ShortestText(NumberArgument(h, "sweep()'s arguments"));
}

py::dict Sweep(const py::object& n, const py::object& epsr, const py::object& vbi,
               const py::object& area) {
  const std::array<std::string, 4> texts = {Text(n), Text(epsr), Text(vbi), Text(area)};
  SweepRecord r;
  {
    py::gil_scoped_release release;
    r = RecordSweep(texts);
  }
  auto column = [](const std::vector<std::array<double, 2>>& points, int i) {
    std::vector<double> out;
    for (const auto& p : points) out.push_back(p[static_cast<size_t>(i)]);
    return Array(out);
  };
  py::dict out;
  out["inputs"] = r.inputs;
  out["V"] = column(r.capacitance, 0);
  out["C"] = column(r.capacitance, 1);
  out["V_inverse_square"] = column(r.inverse_square, 0);
  out["inverse_square"] = column(r.inverse_square, 1);
  out["notices"] = r.notices;
  if (r.error) {
    py::dict e;
    e["class"] = r.error->class_name;
    e["message"] = r.error->message;
    out["error"] = e;
  } else {
    out["error"] = py::none();
  }
  return out;
}

py::dict CurveDict(const MeasuredCurve& c) {
  py::dict d = ParseJson(CurveJsonLine(c));
  d["file"] = PathText(c.file);
  return d;
}

}  // namespace

void RegisterFunctions(py::module_& m) {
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
      .def_readonly("direction", &MeasuredCurve::direction, "'up', 'down', 'sorted' (direction='any'), or '' for one point.")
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
          "metadata",
          [](const MeasuredCurve& c) {
            py::dict d;
            for (const auto& [k, v] : c.metadata) d[py::str(k)] = v;
            return d;
          },
          "The file's header lines as a dict.")
      .def_property_readonly("label", &MeasuredCurve::Label, "'1 kHz, up, block ...'")
      .def("as_dict", &CurveDict, "The fields of `cvsweep curves --json` for this curve.")
      .def("__repr__", [](const MeasuredCurve& c) {
        return Decoded("<cvplot.Curve " + std::to_string(c.index) + " of " + ControlEscaped(c.file) + ": " + c.Label() +
               ", " + std::to_string(c.voltage.size()) + " points>");
      });

  py::class_<PyFit>(m, "FitResult", "A Mott-Schottky fit: the fields of `cvsweep fit --json`.")
      .def(
          "as_dict", [](const PyFit& f) { return py::dict(f.fields); }, "The fields as a dict.")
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

  m.def("read", &Read, py::arg("path"),
        R"(read(path, **options) -> list[Curve]

Reads a measured C-V file (any layout cvsweep reads: delimited tables, EC-Lab
.mpt, Gamry .DTA, CH Instruments, NOVA, PSTrace, Clarius, EasyEXPERT, IC-CAP
.mdm) into its curves: one per block, frequency and sweep direction.

Options, as cvsweep's: columns=(i, j), c_unit='pF', v_unit='mV',
model='series'|'parallel', rs=ohms, frequency=hz (the nearest),
direction='up'|'down'|'any' (any: one curve per frequency in voltage order),
reference='Ag/AgCl'|volts, ph=p (RHE scale), temperature=kelvin (for pH),
constants='model'|'codata'. `path` is a str, bytes or os.PathLike; a name
that is not UTF-8 opens as os.fsencode gives it.
Raises cvplot.FileError naming file, line and column; ValueError or
TypeError for a setting no file can use.)");
  m.def("fit", &Fit, py::arg("curve"), py::kw_only(), py::arg("epsr"), py::arg("area") = py::none(),
        py::arg("window") = py::none(), py::arg("law") = "abrupt",
        py::arg("temperature") = py::none(), py::arg("reference") = py::none(),
        py::arg("ph") = py::none(), py::arg("constants") = "model",
        R"(fit(curve, *, epsr, area=None, window=None, law='abrupt', temperature=None,
    reference=None, ph=None, constants='model') -> FitResult

Fits 1/C² = a + b V (Mott-Schottky) over `window` (from, to) or the automatic
window: N = 2/(q ε0 εr A² |b|), Vbi = -a/b, either sign of b. `curve` is a
Curve or a pair of arrays (V [V], C [F]). The area is `area` (m²), else the
file's. law='power' also fits C = C0/(1 - V/Vj)^m. temperature adds
Vbi_corrected = Vbi - sign(b) kT/q. Raises cvplot.FitError.)");
  m.def("profile", &Profile, py::arg("curve"), py::kw_only(), py::arg("epsr"),
        py::arg("area") = py::none(), py::arg("smooth") = 0, py::arg("constants") = "model",
        R"(profile(curve, *, epsr, area=None, smooth=0, constants='model') -> dict

The doping profile: arrays V [V], C [F], W [m] (depletion width) and N [m^-3]
from the local slope of 1/C² (three points, or a line over `smooth` points).)");
  m.def("sweep", &Sweep, py::arg("N") = "1e17", py::arg("epsr") = "10", py::arg("Vbi") = "10",
        py::arg("A") = "1e-6",
        R"(sweep(N='1e17', epsr='10', Vbi='10', A='1e-6') -> dict

The model's sweep, bit for bit as the window and `cvsweep --json`: V and C of
each computed sample, V_inverse_square and inverse_square (1/C²), the notices
in order, the inputs stored and the error (None, or a dict with class and
message). Texts are read by the window's grammar with '.' as the decimal
point; numbers are passed as the shortest text that reads back as them.)");
}

}  // namespace cv::python
