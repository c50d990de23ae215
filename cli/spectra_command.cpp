#include "cli/spectra_command.h"

#include <optional>

#include "fitting/circuit_fit.h"
#include "fitting/spectra_curves.h"
#include "measured/spectrum.h"
#include "measured/text_lines.h"
#include "report/report.h"
#include "report/spectrum_report.h"
#include "runtime/exceptions.h"

namespace cv {

const char* const kSpectraUsage =
    "cvsweep spectra [--circuit rc|rq [--ceff brug|hsu|q]] [--json] FILE|FOLDER...";

int RunSpectra(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false, files_only = false;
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
  // A folder stands for the regular files in it; those that hold no spectrum
  // (a LICENSE, a README) are passed over with a word, as admittance does.
  std::vector<std::pair<std::string, std::string>> inputs;  // path, the folder it is in
  std::vector<std::pair<std::string, size_t>> folders;      // each folder's files read
  for (const std::string& f : files) {
    const std::vector<std::string> inside = ExpandFolders({f});
    const bool folder = inside.size() != 1 || inside.front() != f;
    if (folder) folders.emplace_back(f, 0);
    for (const std::string& i : inside) inputs.emplace_back(i, folder ? f : std::string());
  }
  for (const auto& [file, folder] : inputs) {
    const bool from_folder = !folder.empty();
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
        if (json)
          out << SpectrumJsonLine(s, fit ? &*fit : nullptr);
        else
          out << SpectrumText(s) << (fit ? CircuitText(*fit) : std::string());
      }
      out.flush();
      for (auto& [name, read] : folders) read += name == folder;
    } catch (const Exception& e) {
      if (from_folder) {
        err << "cvsweep: passed over: " << ControlEscaped(e.Message()) << '\n';
        continue;
      }
      err << "cvsweep: " << ControlEscaped(e.Message()) << '\n';
      status = 1;
    }
  }
  for (const auto& [name, read] : folders)
    if (read == 0) {
      err << "cvsweep: " << ControlEscaped(name) << ": no file of spectra in the folder\n";
      status = 1;
    }
  return status;
}

}  // namespace cv
