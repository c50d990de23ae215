/*
 * Prints the spectra of each file, with a circuit fit and a Kramers-Kronig test where asked, or
 * the residuals of that test alone. Both commands parse their arguments, then let
 * ForEachSpectraFile call back once per file; the callback reads the spectra, runs the tests over
 * several threads and prints in file order. The exit status is the worse of what the callback
 * noted and what the walk over the files returned.
 */
#include "cli/spectra_command.h"

#include <algorithm>
#include <optional>

#include "cli/command_line.h"
#include "cli/spectra_files.h"
#include "fitting/circuit_fit.h"
#include "fitting/kk_test.h"
#include "fitting/spectra_curves.h"
#include "measured/spectrum.h"
#include "measured/text_lines.h"
#include "report/report.h"
#include "report/spectrum_report.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

// The Kramers-Kronig test of each spectrum, on up to four threads where
// there are enough spectra to share out (the test is pure).
std::vector<KkTest> TestEach(const std::vector<Spectrum>& spectra) {
  std::vector<KkTest> tests(spectra.size());
  ShareOut(spectra.size(), 50, [&](size_t i) {
    // Each call writes only the slot of its own index in a vector already at full size, so the
    // threads need no lock.
    tests[i] = TestKramersKronig(spectra[i].frequency, spectra[i].z_real, spectra[i].z_imag);
  });
  return tests;
}

}  // namespace

int RunSpectra(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<Arguments> given = ParseOrRefuse("spectra", args, err);
  if (!given) return 2;
  const Arguments& parsed = *given;
  const AnalysisRequest& r = parsed.request;
  const bool json = r.json, kk = r.kk;
  const std::optional<CircuitModel> circuit = r.circuit;
  const EffectiveCapacitance ceff = r.ceff;
  const std::vector<std::string>& files = parsed.files;
  int status = 0;
  const int read = ForEachSpectraFile(files, err, [&](const std::string& file) {
    const std::vector<Spectrum> spectra = ReadSpectra(file);
    // Left empty without --kk, so it may be indexed only where `kk` holds, as the `test` pointer
    // below does.
    const std::vector<KkTest> tests = kk ? TestEach(spectra) : std::vector<KkTest>();
    if (!json)
      out << ControlEscaped(file) << ": " << spectra.front().layout << ", " << spectra.size()
          << (spectra.size() == 1 ? " spectrum" : " spectra") << '\n';
    for (size_t si = 0; si < spectra.size(); ++si) {
      const Spectrum& s = spectra[si];
      std::optional<CircuitFit> fit;
      if (circuit) {
        // A spectrum the circuit cannot take is reported; the others go on.
        try {
          fit = FitCircuit(s.frequency, s.z_real, s.z_imag, *circuit, ceff);
          // A fit can fail by throwing or by returning with a problem; throwing here brings the
          // second kind to the same report.
          if (!fit->problem.empty()) throw EFitError(fit->problem);
        } catch (const Exception& e) {
          err << "cvsweep: " << ControlEscaped(file) << " (spectrum " << s.index
              << "): " << ControlEscaped(e.Message()) << '\n';
          status = 1;
          // With --json a refused spectrum gets no line at all, only the message on `err`; as text
          // it is still listed, without a circuit.
          if (json) continue;
          // `fit` already holds the refused result if the failure was a returned problem, and
          // would be printed as a good one without this.
          fit.reset();
        }
      }
      const KkTest* test = kk ? &tests[si] : nullptr;
      if (json)
        out << SpectrumJsonLine(s, fit ? &*fit : nullptr, test);
      else
        out << SpectrumText(s) << (fit ? CircuitText(*fit) : std::string())
            << (test ? KkText(*test) : std::string());
    }
    // Flushed per file, so that a finished file's results are out before an error about a later
    // file appears.
    out.flush();
  });
  return std::max(status, read);
}

// A spectrum that fails the test is named on `err` but still gets its residual rows, and it leaves
// the exit status alone: only arguments or files that cannot be used change that.
int RunKk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<Arguments> given = ParseOrRefuse("kk", args, err);
  if (!given) return 2;
  const Arguments& parsed = *given;
  const bool json = parsed.request.json;
  const std::vector<std::string>& files = parsed.files;
  // One header for all files; the JSON lines have none.
  if (!json) out << KkCsvHeader();
  int status = 0;
  const int read = ForEachSpectraFile(files, err, [&](const std::string& file) {
    const std::vector<Spectrum> spectra = ReadSpectra(file);
    const std::vector<KkTest> tests = TestEach(spectra);
    for (size_t si = 0; si < spectra.size(); ++si) {
      const Spectrum& s = spectra[si];
      const KkTest& test = tests[si];
      if (!test.valid)
        err << "cvsweep: " << ControlEscaped(file) << " (spectrum " << s.index
            << "): " << ControlEscaped(test.why) << '\n';
      out << KkResidualRows(s, test, json);
    }
    out.flush();
  });
  return std::max(status, read);
}

}  // namespace cv
