// What the module hands to Python: measured curves with numpy arrays, fit
// results with the fields of `cvsweep fit --json`, profiles and the sweep.
#pragma once

#include <pybind11/pybind11.h>

namespace cv::python {

// Defines Curve, FitResult, Sweep and the functions read, fit, profile, sweep.
void RegisterFunctions(pybind11::module_& module);

}  // namespace cv::python
