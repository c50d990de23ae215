// Python's arguments into what the libraries take: paths as the system holds
// them, numbers and texts with TypeError for the wrong type, and the
// analysis request from keyword arguments by the settings' one description.
#pragma once

#include <pybind11/pybind11.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A function of the module and the settings of the table it takes as keywords.
struct Function {
  std::string_view name;                       // "fit"
  std::span<const std::string_view> settings;  // by their names in the table
  bool reading = false;                        // every Read setting too
};

// The module's functions that take settings.
std::span<const Function> Functions();

// Whether `function` takes the setting `option` as a keyword.
bool Takes(const Function& function, const Option& option);

// The one keyword handler of every function: sets `request` from the keyword
// arguments `keywords` of the module's function `function` by the table, and
// returns the names of the settings given (None gives none). The faults, the
// same for every function:
//  - a keyword `function` does not take: TypeError "f() got an unexpected
//    keyword argument 'x'";
//  - a value of the wrong type: TypeError "x must be a number, not str" (a
//    str for a text, True or False for a flag, a pair of ints for columns);
//  - a value the rule refuses: ValueError with the rule's words, exactly the
//    words cvsweep prints after the flag ("cvsweep: --rs: <words>").
// FinishRequest is the caller's, once its own keywords are in; its refusals
// are ValueErrors too, cvsweep printing the flags named before the same words.
std::vector<std::string> SetKeywords(AnalysisRequest& request, const pybind11::dict& keywords,
                                     std::string_view function);

// Sets one setting (Python's keyword `keyword`) of `request` from `value` as
// SetKeywords does, whichever function takes it. False where `value` is None.
bool SetSetting(AnalysisRequest& request, const Option& option, const pybind11::handle& value);

// The settings as `cvplot._settings()` gives them: a dict per setting with
// name, keyword, flag, type, value, the cvsweep subcommands and the
// functions that take it.
pybind11::list SettingsTable();

}  // namespace cv::python
