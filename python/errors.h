// The module's exceptions: cvplot.Error and one subclass per class of the
// program's errors, each carrying the program's message (file, line, column).
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "runtime/exceptions.h"

namespace cv::python {

// Makes cvplot.Error and its subclasses in `module`, and the module's one
// translator: the program's errors become their classes, a setting that
// cannot be used a ValueError.
void RegisterErrors(pybind11::module_& module);

// Text of ours as a Python str; bytes that are not UTF-8 (a file's name)
// come back as os.fsdecode gives them.
pybind11::str Decoded(const std::string& text);

}  // namespace cv::python
