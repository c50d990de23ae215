#include <pybind11/stl.h>

#include <array>

#include "arguments.h"
#include "arrays.h"
#include "command/default_inputs.h"
#include "command/sweep_record.h"
#include "registration.h"
#include "runtime/shortest_text.h"

namespace py = pybind11;

namespace cv::python {
namespace {

// The text a number argument stands for: a str as it is, a number as the
// shortest text that reads back as it.
std::string ArgumentText(const py::handle& h) {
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
  const std::array<std::string, 4> texts = {ArgumentText(n), ArgumentText(epsr), ArgumentText(vbi),
                                            ArgumentText(area)};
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

}  // namespace

void RegisterSweep(py::module_& m) {
  m.def("sweep", &Sweep, py::arg("N") = kDefaultInputs[0], py::arg("epsr") = kDefaultInputs[1],
        py::arg("Vbi") = kDefaultInputs[2], py::arg("A") = kDefaultInputs[3],
        R"(sweep(N='1e17', epsr='10', Vbi='10', A='1e-6') -> dict

The model's sweep, bit for bit as the window and `cvsweep --json`: V and C of
each computed sample, V_inverse_square and inverse_square (1/C²), the notices
in order, the inputs stored and the error (None, or a dict with class and
message). Texts are read by the window's grammar with '.' as the decimal
point; numbers are passed as the shortest text that reads back as them.)");
}

}  // namespace cv::python
