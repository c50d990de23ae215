#include "errors.h"

#include <exception>
#include <map>
#include <string>

#include "pipeline/analysis_request.h"

namespace py = pybind11;

namespace cv::python {
namespace {

// The program's class name -> the Python class.
std::map<std::string, py::object>& Classes() {
  static auto* classes = new std::map<std::string, py::object>;
  return *classes;
}
py::object& Base() {
  static auto* base = new py::object;
  return *base;
}

void Raise(const Exception& e) {
  auto it = Classes().find(e.ClassName());
  py::object cls = it == Classes().end() ? Base() : it->second;
  PyErr_SetObject(cls.ptr(), Decoded(e.Message()).ptr());
}

}  // namespace

void RegisterErrors(py::module_& module) {
  Base() = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "cvplot.Error", "Any error of cvplot; .cls names the program's class (EInOutError, ...).",
      PyExc_Exception, nullptr));
  module.attr("Error") = Base();
  struct {
    const char *program, *python, *doc;
  } kinds[] = {
      {"EConvertError", "ConvertError", "A number that cannot be read."},
      {"EZeroDivide", "ZeroDivideError", "A division by zero in the sweep."},
      {"EInvalidOp", "InvalidOperationError", "An invalid operation in the sweep."},
      {"EOverflow", "OverflowFault", "A result beyond the double range in the sweep."},
      {"EInOutError", "FileError", "A file that cannot be read or understood."},
      {"EFCreateError", "FileCreateError", "A file that cannot be written."},
      {"EFitError", "FitError", "A fit that cannot give a sound result."},
  };
  for (const auto& k : kinds) {
    py::object cls = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        (std::string("cvplot.") + k.python).c_str(), k.doc, Base().ptr(), nullptr));
    module.attr(k.python) = cls;
    Classes()[k.program] = cls;
  }
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const Exception& e) {
      Raise(e);
    } catch (const SettingError& e) {
      PyErr_SetObject(PyExc_ValueError, Decoded(e.what()).ptr());
    }
  });
}

py::str Decoded(const std::string& text) {
  PyObject* s =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

}  // namespace cv::python
