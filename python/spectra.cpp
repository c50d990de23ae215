#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <complex>
#include <memory>

#include "arguments.h"
#include "arrays.h"
#include "fitting/circuit_fit.h"
#include "fitting/kk_test.h"
#include "measured/spectrum.h"
#include "pickling.h"
#include "pipeline/analysis_request.h"
#include "registration.h"
#include "report/spectrum_report.h"
#include "runtime/exceptions.h"

namespace py = pybind11;

namespace cv::python {
namespace {

py::list Spectra(const py::object& path, const py::kwargs& kw) {
  AnalysisRequest none;  // it takes no setting: any keyword is refused as every function refuses
  SetKeywords(none, kw, "spectra");
  const std::string file = Path(path);
  std::vector<Spectrum> spectra;
  {
    py::gil_scoped_release release;
    spectra = ReadSpectra(file);
  }
  py::list out;
  for (Spectrum& s : spectra) out.append(py::cast(std::make_shared<Spectrum>(std::move(s))));
  return out;
}

// The fields of `cvsweep spectra --circuit --json` for one spectrum.
py::dict FitCircuitOf(const Spectrum& s, const py::kwargs& kw) {
  AnalysisRequest request;
  request.circuit = CircuitModel::RQ;  // the function's default
  SetKeywords(request, kw, "fit_circuit");
  // As cvsweep spectra: a rule of C_eff belongs to the CPE's circuit.
  FinishRequest(request);
  const CircuitModel model = *request.circuit;
  const EffectiveCapacitance rule = request.ceff;
  CircuitFit fit;
  {
    py::gil_scoped_release release;
    fit = FitCircuit(s.frequency, s.z_real, s.z_imag, model, rule);
  }
  if (!fit.problem.empty()) throw EFitError(fit.problem);
  py::dict d = py::module_::import("json").attr("loads")(SpectrumJsonLine(s, &fit));
  d["file"] = PathText(s.file);
  return d;
}

// A spectrum's whole state, for pickle: version 1.
py::tuple SpectrumState(const Spectrum& s) {
  using namespace pickling;
  return py::make_tuple(1, Text(s.file), s.index, Text(s.layout), s.potential,
                        Text(s.potential_from), s.channel, s.temperature, Text(s.temperature_from),
                        s.area, Array(s.frequency), Array(s.z_real), Array(s.z_imag),
                        Texts(s.notes));
}

std::shared_ptr<Spectrum> SpectrumOfState(const py::tuple& t) {
  using namespace pickling;
  Check(t, 14, "Spectrum");
  auto s = std::make_shared<Spectrum>();
  s->file = TextOf(t[1]);
  s->index = t[2].cast<size_t>();
  s->layout = TextOf(t[3]);
  s->potential = t[4].cast<std::optional<double>>();
  s->potential_from = TextOf(t[5]);
  s->channel = t[6].cast<std::optional<int>>();
  s->temperature = t[7].cast<std::optional<double>>();
  s->temperature_from = TextOf(t[8]);
  s->area = t[9].cast<std::optional<double>>();
  s->frequency = Vector(t[10]);
  s->z_real = Vector(t[11]);
  s->z_imag = Vector(t[12]);
  s->notes = TextsOf(t[13]);
  if (s->z_real.size() != s->frequency.size() || s->z_imag.size() != s->frequency.size())
    throw std::runtime_error("a pickled cvplot.Spectrum with columns of unequal lengths");
  return s;
}

// The fields of `cvsweep spectra --kk --json` for one spectrum, and its
// residuals as arrays.
py::dict KkOf(const Spectrum& s, const py::kwargs& kw) {
  AnalysisRequest none;
  SetKeywords(none, kw, "kk");
  KkTest test;
  {
    py::gil_scoped_release release;
    test = TestKramersKronig(s.frequency, s.z_real, s.z_imag);
  }
  py::dict d = py::module_::import("json").attr("loads")(SpectrumJsonLine(s, nullptr, &test));
  d["file"] = PathText(s.file);
  d["f"] = Array(test.f);
  d["res_real"] = Array(test.res_real);
  d["res_imag"] = Array(test.res_imag);
  return d;
}

}  // namespace

void RegisterSpectra(py::module_& m) {
  py::class_<Spectrum, std::shared_ptr<Spectrum>>(
      m, "Spectrum", "One impedance spectrum: Z against frequency at one DC potential.")
      .def_property_readonly(
          "f",
          [](const py::object& self) { return View(self.cast<const Spectrum&>().frequency, self); },
          "The frequencies, Hz, in the file's order; a read-only view.")
      .def_property_readonly(
          "Z",
          [](const Spectrum& s) {
            py::array_t<std::complex<double>> z(static_cast<py::ssize_t>(s.frequency.size()));
            auto w = z.mutable_unchecked<1>();
            for (size_t i = 0; i < s.frequency.size(); ++i)
              w(static_cast<py::ssize_t>(i)) = {s.z_real[i], s.z_imag[i]};
            return z;
          },
          "The impedance Z' + jZ'', Ω (capacitive: Z'' < 0); a new array.")
      .def_property_readonly(
          "file", [](const Spectrum& s) { return PathText(s.file); }, "The file read.")
      .def_readonly("index", &Spectrum::index, "The spectrum's number in its file, from 1.")
      .def_readonly("layout", &Spectrum::layout, "The file's layout: 'Gamry .DTA', ...")
      .def_readonly("E", &Spectrum::potential, "The DC potential, V, or None.")
      .def_readonly("E_from", &Spectrum::potential_from, "Where the potential was found.")
      .def_readonly("channel", &Spectrum::channel, "The channel, or None.")
      .def_readonly("temperature", &Spectrum::temperature, "K, or None.")
      .def_readonly("area", &Spectrum::area, "m², or None.")
      .def_readonly("notes", &Spectrum::notes, "What the reader passed over, in words.")
      .def(py::pickle(&SpectrumState, &SpectrumOfState))
      .def(
          "__eq__",
          [](const Spectrum& a, const py::object& b) {
            // Equal fields, and columns equal bit for bit.
            return py::isinstance<Spectrum>(b) &&
                   pickling::Comparable(SpectrumState(a))
                       .equal(pickling::Comparable(SpectrumState(b.cast<const Spectrum&>())));
          },
          py::is_operator())
      .def("__repr__", [](const Spectrum& s) {
        return "<cvplot.Spectrum " + std::to_string(s.index) + " of " +
               py::str(PathText(s.file)).cast<std::string>() + ", " +
               std::to_string(s.frequency.size()) + " frequencies>";
      });
  m.def("spectra", &Spectra, py::arg("path"),
        R"(spectra(path) -> list[Spectrum]

The impedance spectra of a file, one per DC potential (and channel): Gamry
.DTA, CH Instruments, ZPlot .z, PalmSens .pssession, EC-Lab .mpr and .mpt,
Zahner .ism, and tables with frequency, Z' and Z'' columns. Raises
cvplot.FileError.)");
  m.def("fit_circuit", &FitCircuitOf, py::arg("spectrum"),
        R"(fit_circuit(spectrum, *, circuit='rq', ceff=None) -> dict

Fits Rs-(Rp‖C) ('rc') or Rs-(Rp‖Q) ('rq', Q a constant-phase element) to the
spectrum by complex least squares weighted 1/|Z|, a series inductance where
the highest frequencies show one. The fields of `cvsweep spectra --circuit
--json`: Rs, Rp, C or Q and n, L, each with _stderr, Ceff (ceff 'brug',
the default, 'hsu' or 'q': Q itself; rq only), Ceff_stderr, ceff, chi2.
A value the data cannot tell (held at its bound Rs >= 0, 0 < n <= 1,
L >= 0, or with a standard error above its value) is None, and
not_determined says why. Raises cvplot.FitError where the fit does not
converge or misses the spectrum.)");
  m.def("kk", &KkOf, py::arg("spectrum"),
        R"(kk(spectrum) -> dict

The linear Kramers-Kronig test of the spectrum: R0, a series C (and L where
the highest frequency is inductive) and M RC elements log-spaced over the
band, fitted weighted 1/|Z|. The fields of `cvsweep spectra --kk --json`:
kk_valid (None where there is too little to judge), kk_why, kk_M, kk_mu,
kk_chi2, kk_noise, kk_residual_max, kk_residual_rms (fractions of |Z|), and
numpy arrays f, res_real, res_imag: (Z - Z_fit)/|Z| at each usable point.)");
}

}  // namespace cv::python
