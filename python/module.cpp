// import cvplot: measured C-V files, Mott-Schottky and junction-law fits,
// doping profiles, and the model's exact sweep, from Python.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "arguments.h"
#include "errors.h"
#include "registration.h"

PYBIND11_MODULE(cvplot, m) {
  m.doc() = R"(cvplot: C-V and Mott-Schottky analysis of semiconductor junctions.

    curves = cvplot.read('diode.txt')            # every curve of the file
    result = cvplot.fit(curves[0], epsr=11.7)    # N, Vbi and their errors
    cvplot.profile(curves[0], epsr=11.7)         # V, C, W, N arrays
    cvplot.sweep(1e17, 10, 10, 1e-6)             # the model, bit for bit

The same reader, fits and numbers as the cvplot window and cvsweep; errors
raise cvplot.Error subclasses whose message names file, line and column.)";
  m.attr("__version__") = CVPLOT_VERSION;
  cv::python::RegisterErrors(m);
  cv::python::RegisterCurves(m);
  cv::python::RegisterFits(m);
  cv::python::RegisterSweep(m);
  cv::python::RegisterSpectra(m);
  cv::python::RegisterAdmittance(m);
  cv::python::RegisterDrt(m);
  cv::python::RegisterMos(m);
  m.def("_settings", &cv::python::SettingsTable,
        "Every setting of the table: name, keyword, flag, type, value, and the cvsweep "
        "subcommands and functions that take it.");
  // Extension functions cannot be pickled, so that functools.partial(cvplot.fit, ...) could
  // not go to a process pool; each is handed out as a Python function of this module's that
  // calls it, which pickles by name as any module function does.
  pybind11::exec(R"(
import functools as _functools
def _picklable(f):
    @_functools.wraps(f)
    def call(*args, **kwargs):
        return f(*args, **kwargs)
    call.__module__, call.__qualname__ = __name__, f.__name__
    return call
for _name, _f in list(globals().items()):
    if type(_f) is type(len) and not _name.startswith("_"):
        globals()[_name] = _picklable(_f)
del _functools, _picklable, _name, _f
)",
                 m.attr("__dict__"));
}
