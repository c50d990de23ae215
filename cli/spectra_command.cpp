#include "cli/spectra_command.h"

#include "measured/spectrum.h"
#include "report/report.h"
#include "report/spectrum_report.h"
#include "measured/text_lines.h"
#include "runtime/exceptions.h"

namespace cv {

int RunSpectra(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false, files_only = false;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (!files_only && a == "--") {
      files_only = true;
    } else if (!files_only && a == "--json") {
      json = true;
    } else if (!files_only && a.size() > 1 && a.rfind("--", 0) == 0) {
      err << "cvsweep: unknown option " << ControlEscaped(a)
          << "\nusage: cvsweep spectra [--json] FILE...\n";
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    err << "cvsweep: no file given\nusage: cvsweep spectra [--json] FILE...\n";
    return 2;
  }
  int status = 0;
  for (const std::string& file : files) {
    try {
      const std::vector<Spectrum> spectra = ReadSpectra(file);
      if (json) {
        for (const Spectrum& s : spectra) out << SpectrumJsonLine(s);
      } else {
        out << ControlEscaped(file) << ": " << spectra.front().layout << ", " << spectra.size()
            << (spectra.size() == 1 ? " spectrum" : " spectra") << '\n';
        for (const Spectrum& s : spectra) out << SpectrumText(s);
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
