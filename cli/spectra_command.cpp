#include "cli/spectra_command.h"

#include <optional>

#include "fitting/circuit_fit.h"
#include "fitting/kk_test.h"
#include "measured/spectrum.h"
#include "measured/text_lines.h"
#include "report/report.h"
#include "report/spectrum_report.h"
#include "runtime/exceptions.h"

namespace cv {

const char* const kSpectraUsage =
    "cvsweep spectra [--circuit rc|rq [--ceff brug|hsu|q]] [--kk] [--json] FILE...";
const char* const kKkUsage = "cvsweep kk [--json] FILE...";

int RunSpectra(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false, files_only = false, kk = false;
  std::optional<CircuitModel> circuit;
  EffectiveCapacitance ceff = EffectiveCapacitance::Brug;
  bool ceff_given = false;
  std::vector<std::string> files;
  const auto usage = [&](const std::string& why) {
    err << "cvsweep: " << ControlEscaped(why) << "\nusage: " << kSpectraUsage << '\n';
    return 2;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!files_only && a == "--") {
      files_only = true;
    } else if (!files_only && a == "--json") {
      json = true;
    } else if (!files_only && a == "--kk") {
      kk = true;
    } else if (!files_only && (a == "--circuit" || a == "--ceff")) {
      if (i + 1 >= args.size()) return usage(a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--circuit") {
        if (v != "rc" && v != "rq") return usage("--circuit is rc or rq, not " + QuoteField(v));
        circuit = v == "rc" ? CircuitModel::RC : CircuitModel::RQ;
      } else {
        if (v != "brug" && v != "hsu" && v != "q")
          return usage("--ceff is brug, hsu or q, not " + QuoteField(v));
        ceff = v == "brug"  ? EffectiveCapacitance::Brug
               : v == "hsu" ? EffectiveCapacitance::Hsu
                            : EffectiveCapacitance::Q;
        ceff_given = true;
      }
    } else if (!files_only && a.size() > 1 && a.rfind("--", 0) == 0) {
      return usage("unknown option " + QuoteField(a));
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return usage("no file given");
  if (ceff_given && circuit != CircuitModel::RQ) return usage("--ceff goes with --circuit rq");
  int status = 0;
  for (const std::string& file : files) {
    try {
      const std::vector<Spectrum> spectra = ReadSpectra(file);
      if (!json)
        out << ControlEscaped(file) << ": " << spectra.front().layout << ", " << spectra.size()
            << (spectra.size() == 1 ? " spectrum" : " spectra") << '\n';
      for (const Spectrum& s : spectra) {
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
        std::optional<KkTest> test;
        if (kk) test = TestKramersKronig(s.frequency, s.z_real, s.z_imag);
        if (json)
          out << SpectrumJsonLine(s, fit ? &*fit : nullptr, test ? &*test : nullptr);
        else
          out << SpectrumText(s) << (fit ? CircuitText(*fit) : std::string())
              << (test ? KkText(*test) : std::string());
      }
      out.flush();
    } catch (const Exception& e) {
      err << "cvsweep: " << ControlEscaped(e.Message()) << '\n';
      status = 1;
    }
  }
  return status;
}

int RunKk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false, files_only = false;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (!files_only && a == "--") {
      files_only = true;
    } else if (!files_only && a == "--json") {
      json = true;
    } else if (!files_only && a.size() > 1 && a.rfind("--", 0) == 0) {
      err << "cvsweep: unknown option " << QuoteField(a) << "\nusage: " << kKkUsage << '\n';
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    err << "cvsweep: no file given\nusage: " << kKkUsage << '\n';
    return 2;
  }
  if (!json) out << KkCsvHeader();
  int status = 0;
  for (const std::string& file : files) {
    try {
      for (const Spectrum& s : ReadSpectra(file)) {
        const KkTest test = TestKramersKronig(s.frequency, s.z_real, s.z_imag);
        if (!test.valid)
          err << "cvsweep: " << ControlEscaped(file) << " (spectrum " << s.index
              << "): " << ControlEscaped(test.why) << '\n';
        out << KkResidualRows(s, test, json);
      }
      out.flush();
    } catch (const Exception& e) {
      err << "cvsweep: " << ControlEscaped(e.Message()) << '\n';
      status = 1;
    }
  }
  return status;
}

}  // namespace cv
