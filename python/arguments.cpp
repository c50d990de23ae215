#include "arguments.h"

#include <pybind11/stl.h>

namespace py = pybind11;

namespace cv::python {
namespace {

std::string TypeName(const py::handle& value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

}  // namespace

std::string Path(const py::handle& path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

py::object PathText(const std::string& path) {
  return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

double NumberArgument(const py::handle& value, const std::string& name) {
  if (py::isinstance<py::bool_>(value) || !PyNumber_Check(value.ptr()) ||
      py::isinstance<py::str>(value))
    throw py::type_error(name + " must be a number, not " + TypeName(value));
  const double x = PyFloat_AsDouble(value.ptr());
  if (x == -1 && PyErr_Occurred()) throw py::error_already_set();
  return x;
}

std::string TextArgument(const py::handle& value, const std::string& name) {
  if (!py::isinstance<py::str>(value))
    throw py::type_error(name + " must be a str, not " + TypeName(value));
  return value.cast<std::string>();
}

void SetSetting(AnalysisRequest& request, const std::string& name, const py::handle& value,
                const char* function) {
  const Option* option = FindOption(name);
  if (!option || option->name != name)
    throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" + name +
                         "'");
  if (value.is_none()) return;
  if (name == "columns") {
    if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value) ||
        py::len(value) != 2)
      throw py::type_error("columns must be a pair of column numbers, as (1, 2)");
    py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
    for (py::handle i : pair)
      if (!py::isinstance<py::int_>(i) || py::isinstance<py::bool_>(i))
        throw py::type_error("columns must be a pair of ints, not " + TypeName(i));
    SetText(request, *option,
            py::str(pair[0]).cast<std::string>() + "," + py::str(pair[1]).cast<std::string>());
  } else if (option->type == OptionType::Number &&
             !(name == "temperature" && py::isinstance<py::str>(value))) {
    SetNumber(request, *option, NumberArgument(value, name));
  } else {
    SetText(request, *option, TextArgument(value, name));
  }
}

}  // namespace cv::python
