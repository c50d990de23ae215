#include "fitting/drt.h"

#include <pybind11/numpy.h>

#include <complex>
#include <optional>

#include "arguments.h"
#include "arrays.h"
#include "fitting/kk_test.h"
#include "measured/spectrum.h"
#include "pipeline/analysis_request.h"
#include "registration.h"
#include "report/drt_report.h"
#include "runtime/exceptions.h"

namespace py = pybind11;

namespace cv::python {
namespace {

// The fields of `cvsweep drt --json` for one spectrum, with γ and the
// fitted spectrum as arrays.
py::dict DrtOf(const Spectrum& s, const py::object& lam, const py::kwargs& kw) {
  py::dict keywords = py::dict(kw);
  keywords["lam"] = lam;
  AnalysisRequest request;
  SetKeywords(request, keywords, "drt");
  FinishRequest(request);
  const std::optional<double> lambda = request.lambda;
  Drt d;
  KkTest kk;
  {
    py::gil_scoped_release release;
    kk = TestKramersKronig(s.frequency, s.z_real, s.z_imag);
    d = InvertDrt(s.frequency, s.z_real, s.z_imag, lambda);
  }
  if (!d.problem.empty()) throw EFitError(d.problem);
  if (kk.valid == false)
    PyErr_WarnEx(PyExc_RuntimeWarning,
                 "the spectrum fails the Kramers-Kronig test; its DRT may not be meaningful", 1);
  py::dict out = py::module_::import("json").attr("loads")(DrtJsonLine(s, d, kk.valid));
  out["file"] = PathText(s.file);
  out["tau"] = Array(d.tau);
  out["gamma"] = Array(d.gamma);
  out["f"] = Array(d.f);
  py::array_t<std::complex<double>> z(static_cast<py::ssize_t>(d.f.size()));
  auto w = z.mutable_unchecked<1>();
  for (size_t i = 0; i < d.f.size(); ++i)
    w(static_cast<py::ssize_t>(i)) = {d.z_real[i], d.z_imag[i]};
  out["Z"] = z;
  return out;
}

}  // namespace

void RegisterDrt(py::module_& m) {
  m.def("drt", &DrtOf, py::arg("spectrum"), py::arg("lam") = py::none(),
        R"(drt(spectrum, lam=None) -> dict

The distribution of relaxation times: Z = R_inf + jωL + ∫ γ(ln τ)/(1 + jωτ)
d ln τ with τ = 1/ω = 1/(2πf), γ ≥ 0 on 20 points per decade reaching a
decade beyond the band, weighted 1/|Z|, a first-derivative penalty λ chosen
by modified GCV (ρ = 1.8) or given as lam, solved by non-negative least
squares. The fields of `cvsweep drt --json` (R_inf, L, R_pol, lambda,
lambda_rule, kk_valid, peaks: tau, f, R, area_fraction, tau_from, tau_to,
spurious) and numpy arrays tau (s), gamma (Ω per unit of ln τ), f and the
fitted Z. Warns (RuntimeWarning) for a spectrum that fails the
Kramers-Kronig test; raises cvplot.FitError for fewer than 10 frequencies, a
band under two decades, or a λ search or NNLS that fails.)");
}

}  // namespace cv::python
