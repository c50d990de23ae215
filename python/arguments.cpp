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

namespace {

constexpr std::string_view kRead[] = {"constants"};
// fit's window is the rule's name or a pair (from, to): the pair is fit's own.
constexpr std::string_view kFit[] = {
    "epsr",        "area",      "window", "window_bound", "window_points", "law",
    "temperature", "reference", "ph",     "constants",    "keep_invalid"};
constexpr std::string_view kProfile[] = {"epsr", "area", "smooth", "constants"};
// The low-frequency curve is mos()'s second argument, a Curve or a path.
constexpr std::string_view kMos[] = {"area", "type",   "epsr", "eps_ox",
                                     "ni",   "phi_ms", "dit",  "constants"};
constexpr std::string_view kFitCircuit[] = {"circuit", "ceff"};
// admittance's t2=False is cvsweep's --no-t2: the function's own spelling.
constexpr std::string_view kAdmittance[] = {"mstar", "dos", "vbi", "epsr", "area", "model", "rs"};
constexpr std::string_view kDrt[] = {"lambda"};
constexpr std::span<const std::string_view> kNone;

constexpr Function kFunctions[] = {
    {"read", kRead, true},
    {"fit", kFit},
    {"profile", kProfile},
    {"mos", kMos, true},
    {"fit_circuit", kFitCircuit},
    {"admittance", kAdmittance},
    {"drt", kDrt},
    // Their keywords are refused in the same words as the others'.
    {"spectra", kNone},
    {"kk", kNone},
};

}  // namespace

std::span<const Function> Functions() {
  return kFunctions;
}

bool Takes(const Function& function, const Option& option) {
  if (function.reading && option.stage == OptionStage::Read) return true;
  for (std::string_view name : function.settings)
    if (name == option.name) return true;
  return false;
}

bool SetSetting(AnalysisRequest& request, const Option& option, const py::handle& value) {
  const std::string name(KeywordOf(option));
  if (value.is_none()) return false;
  if (option.name == "columns") {
    if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value) ||
        py::len(value) != 2)
      throw py::type_error("columns must be a pair of column numbers, as (1, 2)");
    py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
    for (py::handle i : pair)
      if (!py::isinstance<py::int_>(i) || py::isinstance<py::bool_>(i))
        throw py::type_error("columns must be a pair of ints, not " + TypeName(i));
    SetText(request, option,
            py::str(pair[0]).cast<std::string>() + "," + py::str(pair[1]).cast<std::string>());
  } else if (option.type == OptionType::Flag) {
    if (!py::isinstance<py::bool_>(value)) throw py::type_error(name + " must be True or False");
    SetFlag(request, option, value.cast<bool>());
  } else if (option.type == OptionType::Number &&
             !(option.text && py::isinstance<py::str>(value))) {
    SetNumber(request, option, NumberArgument(value, name));
  } else {
    SetText(request, option, TextArgument(value, name));
  }
  return true;
}

std::vector<std::string> SetKeywords(AnalysisRequest& request, const py::dict& keywords,
                                     std::string_view function) {
  const Function* f = nullptr;
  for (const Function& candidate : kFunctions)
    if (candidate.name == function) f = &candidate;
  std::vector<std::string> given;
  for (auto [key, value] : keywords) {
    const std::string keyword = py::str(key);
    const Option* option = nullptr;
    for (const Option& o : AnalysisOptions())
      if (KeywordOf(o) == keyword) option = &o;
    if (!option || !f || !Takes(*f, *option))
      throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" +
                           keyword + "'");
    if (SetSetting(request, *option, value)) given.emplace_back(option->name);
  }
  return given;
}

py::list SettingsTable() {
  py::list out;
  for (const Option& o : AnalysisOptions()) {
    py::list commands, functions;
    for (const Command& c : AnalysisCommands())
      if (Takes(c, o)) commands.append(std::string(c.name));
    for (const Function& f : kFunctions)
      if (Takes(f, o)) functions.append(std::string(f.name));
    py::dict d;
    d["name"] = std::string(o.name);
    d["keyword"] = std::string(KeywordOf(o));
    d["flag"] = FlagOf(o);
    d["type"] = o.type == OptionType::Number ? "number"
                : o.type == OptionType::Text ? "text"
                                             : "flag";
    d["value"] = std::string(o.value);
    d["commands"] = commands;
    d["functions"] = functions;
    out.append(d);
  }
  return out;
}

}  // namespace cv::python
