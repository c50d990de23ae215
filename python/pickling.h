// The pieces of a pickled object's state: texts as bytes (a file name need not
// be UTF-8), numbers as Python numbers, columns as numpy arrays by value, so
// that an object unpickles bit for bit in another process or on another
// machine. Call with the GIL held.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"

namespace cv::python::pickling {

inline pybind11::bytes Text(const std::string& s) {
  return pybind11::bytes(s);
}

inline std::string TextOf(const pybind11::handle& h) {
  return h.cast<std::string>();
}

inline pybind11::list Texts(const std::vector<std::string>& v) {
  pybind11::list out;
  for (const std::string& s : v) out.append(Text(s));
  return out;
}

inline std::vector<std::string> TextsOf(const pybind11::handle& h) {
  std::vector<std::string> out;
  for (const pybind11::handle& item : h.cast<pybind11::list>()) out.push_back(TextOf(item));
  return out;
}

inline pybind11::list Pairs(const std::vector<std::pair<std::string, std::string>>& v) {
  pybind11::list out;
  for (const auto& [k, value] : v) out.append(pybind11::make_tuple(Text(k), Text(value)));
  return out;
}

inline std::vector<std::pair<std::string, std::string>> PairsOf(const pybind11::handle& h) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const pybind11::handle& item : h.cast<pybind11::list>()) {
    auto t = item.cast<pybind11::tuple>();
    out.emplace_back(TextOf(t[0]), TextOf(t[1]));
  }
  return out;
}

// `state` with every array as its bytes, so that states compare equal only
// when their columns are equal bit for bit.
inline pybind11::tuple Comparable(const pybind11::tuple& state) {
  pybind11::list out;
  for (const pybind11::handle& item : state)
    out.append(pybind11::isinstance<pybind11::array>(item)
                   ? item.attr("tobytes")()
                   : pybind11::reinterpret_borrow<pybind11::object>(item));
  return pybind11::tuple(out);
}

// The state's length and version, checked before it is read.
inline void Check(const pybind11::tuple& state, size_t size, const char* type) {
  if (state.size() != size || state[0].cast<int>() != 1)
    throw std::runtime_error(std::string("not a pickled cvplot.") + type +
                             " of this version of cvplot");
}

}  // namespace cv::python::pickling
