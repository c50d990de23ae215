#include "cli/spectra_command.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

#include "cli/command_line.h"
#include "fitting/circuit_fit.h"
#include "fitting/kk_test.h"
#include "fitting/spectra_curves.h"
#include "measured/spectrum.h"
#include "measured/text_lines.h"
#include "pipeline/folders.h"
#include "report/report.h"
#include "report/spectrum_report.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

// The Kramers-Kronig test of each spectrum, on up to four threads where
// there are enough spectra to share out (the test is pure).
std::vector<KkTest> TestEach(const std::vector<Spectrum>& spectra) {
  std::vector<KkTest> tests(spectra.size());
  const auto run = [&](size_t first, size_t step) {
    for (size_t i = first; i < spectra.size(); i += step)
      tests[i] = TestKramersKronig(spectra[i].frequency, spectra[i].z_real, spectra[i].z_imag);
  };
  const size_t threads = std::min<size_t>(
      {std::max(1u, std::thread::hardware_concurrency()), 4, spectra.size() / 50 + 1});
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(run, t, threads);
  run(0, threads);
  for (std::thread& h : helpers) h.join();
  return tests;
}

}  // namespace

namespace {

// Runs `read` on each file of `paths`, a folder standing for the regular
// files in it. A file that cannot be read is reported and the others go on;
// a folder's file that holds no spectrum (a LICENSE, a README) is passed over
// with a word, as admittance does, and a folder with none at all is an
// error. 1 where anything failed, else 0.
int ForEachFile(const std::vector<std::string>& paths, std::ostream& err,
                const std::function<void(const std::string&)>& read) {
  int status = 0;
  for (const std::string& path : paths) {
    const bool folder = path != "-" && IsFolder(path);
    const std::vector<std::string> inside =
        folder ? ExpandFolders({path}) : std::vector<std::string>{path};
    if (folder && inside.empty()) {
      err << "cvsweep: " << ControlEscaped(path) << ": no file in the folder\n";
      status = 1;
      continue;
    }
    size_t read_ok = 0;
    for (const std::string& file : inside) {
      try {
        read(file);
        ++read_ok;
      } catch (const Exception& e) {
        const bool passed = folder && dynamic_cast<const EInOutError*>(&e);
        err << "cvsweep: " << (passed ? "passed over " : "") << ControlEscaped(e.Message()) << '\n';
        if (!passed) status = 1;
      }
    }
    if (folder && read_ok == 0) {
      err << "cvsweep: " << ControlEscaped(path) << ": no file in the folder holds a spectrum\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace

int RunSpectra(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Command& command = *FindCommand("spectra");
  Arguments parsed;
  try {
    parsed = ParseArguments(command, args);
  } catch (const UsageError& e) {
    return UsageRefusal(command, e.message, err);
  }
  const AnalysisRequest& r = parsed.request;
  const bool json = r.json, kk = r.kk;
  const std::optional<CircuitModel> circuit = r.circuit;
  const EffectiveCapacitance ceff = r.ceff;
  const std::vector<std::string>& files = parsed.files;
  int status = 0;
  const int read = ForEachFile(files, err, [&](const std::string& file) {
    const std::vector<Spectrum> spectra = ReadSpectra(file);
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
          if (!fit->problem.empty()) throw EFitError(fit->problem);
        } catch (const Exception& e) {
          err << "cvsweep: " << ControlEscaped(file) << " (spectrum " << s.index
              << "): " << ControlEscaped(e.Message()) << '\n';
          status = 1;
          if (json) continue;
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
    out.flush();
  });
  return std::max(status, read);
}

int RunKk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Command& command = *FindCommand("kk");
  Arguments parsed;
  try {
    parsed = ParseArguments(command, args);
  } catch (const UsageError& e) {
    return UsageRefusal(command, e.message, err);
  }
  const bool json = parsed.request.json;
  const std::vector<std::string>& files = parsed.files;
  if (!json) out << KkCsvHeader();
  int status = 0;
  const int read = ForEachFile(files, err, [&](const std::string& file) {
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
