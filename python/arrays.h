// numpy arrays of the libraries' columns: copies, read-only views that keep
// their owner alive, and columns from any one-dimensional array of numbers.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <span>

#include "measured/huge_pages.h"

namespace cv::python {

// A new array holding `values`.
inline pybind11::array_t<double> Array(std::span<const double> values) {
  return pybind11::array_t<double>(static_cast<pybind11::ssize_t>(values.size()), values.data());
}

// A read-only view of a column of `owner`'s, which it keeps alive: a curve of
// a million points hands out its V and C without copying them.
inline pybind11::array_t<double> View(const Values& values, const pybind11::object& owner) {
  pybind11::array_t<double> a(static_cast<pybind11::ssize_t>(values.size()), values.data(), owner);
  a.attr("setflags")(pybind11::arg("write") = false);
  return a;
}

// A column from a one-dimensional array of numbers, or ValueError.
inline Values Vector(const pybind11::handle& h) {
  namespace py = pybind11;
  auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(h);
  if (!a || a.ndim() != 1) throw py::value_error("expected a one-dimensional array of numbers");
  return Values(a.data(), a.data() + a.size());
}

}  // namespace cv::python
