// Python's arguments into what the libraries take: paths as the system holds
// them, numbers and texts with TypeError for the wrong type, and the
// analysis request from keyword arguments by the settings' one description.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "pipeline/analysis_request.h"

namespace cv::python {

// A path as the system names it: str, bytes or os.PathLike, with the bytes of
// a name that is not UTF-8 kept as they are (os.fsencode).
std::string Path(const pybind11::handle& path);

// A file name for Python: the str os.fsdecode gives for its bytes.
pybind11::object PathText(const std::string& path);

// A real number, or a TypeError naming `name`.
double NumberArgument(const pybind11::handle& value, const std::string& name);

// A str, or a TypeError naming `name`.
std::string TextArgument(const pybind11::handle& value, const std::string& name);

// Sets the setting `name` (its keyword spelling) of `request` from `value`
// as its description says: None leaves it unset; a number where a number
// goes, a str where a text goes (the columns as a pair of ints). TypeError
// for a wrong type or an unknown keyword of `function`; cvplot's rules
// refuse a bad value (ValueError through the module's translator).
void SetSetting(AnalysisRequest& request, const std::string& name, const pybind11::handle& value,
                const char* function);

}  // namespace cv::python
