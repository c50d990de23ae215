// What the module hands to Python, registered by concern: measured curves
// with numpy views (read), fits and profiles, and the model's sweep.
#pragma once

#include <pybind11/pybind11.h>

namespace cv::python {

// Curve and read().
void RegisterCurves(pybind11::module_& module);
// FitResult, fit() and profile().
void RegisterFits(pybind11::module_& module);
// sweep().
void RegisterSweep(pybind11::module_& module);
// Spectrum, spectra() and fit_circuit().
void RegisterSpectra(pybind11::module_& module);
// admittance().
void RegisterAdmittance(pybind11::module_& module);
// mos().
void RegisterMos(pybind11::module_& module);
// drt().
void RegisterDrt(pybind11::module_& module);

}  // namespace cv::python
