#include "cli/spectra_command.h"

#include <algorithm>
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
    "cvsweep spectra [--circuit rc|rq [--ceff brug|hsu|q]] [--json] FILE...";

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
  // A folder stands for its files; those without a spectrum (a licence) are
  // passed over with a word, as admittance and --combine do.
  std::vector<std::pair<std::string, std::string>> each;  // file, its folder or ""
  for (const std::string& path : files) {
    if (path == "-" || !IsFolder(path)) {
      each.emplace_back(path, "");
      continue;
    }
    const std::vector<std::string> inside = ExpandFolders({path});
    if (inside.empty()) {
      err << "cvsweep: " << ControlEscaped(path) << ": no file in the folder\n";
      status = 1;
    }
    for (const std::string& file : inside) each.emplace_back(file, path);
  }
  std::vector<std::string> read;  // the folders some file of which was read
  for (const auto& [file, folder] : each) {
    try {
      const std::vector<Spectrum> spectra = ReadSpectra(file);
      read.push_back(folder);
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
    } catch (const Exception& e) {
      if (!folder.empty() && dynamic_cast<const EInOutError*>(&e)) {
        err << "cvsweep: passed over " << ControlEscaped(e.Message()) << '\n';
        continue;
      }
      err << "cvsweep: " << ControlEscaped(e.Message()) << '\n';
      status = 1;
    }
  }
  for (const std::string& path : files)
    if (path != "-" && IsFolder(path) && std::find(read.begin(), read.end(), path) == read.end() &&
        !ExpandFolders({path}).empty()) {
      err << "cvsweep: " << ControlEscaped(path) << ": no file in the folder holds a spectrum\n";
      status = 1;
    }
  return status;
}

}  // namespace cv
