/*
 * Inverts the spectra of each file to their relaxation-time distributions and prints them. For one
 * file at a time the spectra are read, tested and inverted over several threads, and the outcomes
 * are then printed in file order from the calling thread, so neither stream is written by a
 * helper.
 */
#include "cli/drt_command.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cli/command_line.h"
#include "cli/spectra_files.h"
#include "fitting/drt.h"
#include "fitting/kk_test.h"
#include "measured/spectrum.h"
#include "measured/text_lines.h"
#include "report/drt_report.h"
#include "report/report.h"
#include "report/spectrum_report.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

namespace cv {

namespace {

// `error` is looked at first: RunDrt uses `drt` only where it is empty. A Drt that came back with
// a problem is kept, with its text copied here.
struct Outcome {
  std::optional<Drt> drt;
  std::optional<bool> kk_valid;
  std::string error;  // why it was refused
};

// The Kramers-Kronig test and the DRT of each spectrum, on up to four threads
// where there are enough spectra to share out (both are pure).
std::vector<Outcome> InvertEach(const std::vector<Spectrum>& spectra,
                                std::optional<double> lambda) {
  std::vector<Outcome> outcomes(spectra.size());
  ShareOut(spectra.size(), 20, [&](size_t i) {
    const Spectrum& s = spectra[i];
    // The vector has its full size beforehand and each index writes its own slot, so no lock is
    // needed.
    Outcome& o = outcomes[i];
    o.kk_valid = TestKramersKronig(s.frequency, s.z_real, s.z_imag).valid;
    // The exception is kept as text because one that left a helper thread would end the program
    // through std::terminate.
    try {
      o.drt = InvertDrt(s.frequency, s.z_real, s.z_imag, lambda);
      if (!o.drt->problem.empty()) o.error = o.drt->problem;
    } catch (const Exception& e) {
      o.error = e.Message();
    }
  });
  return outcomes;
}

}  // namespace

int RunDrt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<Arguments> given = ParseOrRefuse("drt", args, err);
  if (!given) return 2;
  const Arguments& parsed = *given;
  const bool json = parsed.request.json, gamma = parsed.request.gamma;
  const std::optional<double> lambda = parsed.request.lambda;
  const std::vector<std::string>& files = parsed.files;
  int status = 0;
  // Written once, ahead of the first file, so the rows of all files share one header.
  if (gamma && !json) out << DrtGammaHeader();
  const int read = ForEachSpectraFile(files, err, [&](const std::string& file) {
    const std::vector<Spectrum> spectra = ReadSpectra(file);
    if (!json && !gamma)
      out << ControlEscaped(file) << ": " << spectra.front().layout << ", " << spectra.size()
          << (spectra.size() == 1 ? " spectrum" : " spectra") << "; τ = 1/(2πf)\n";
    const std::vector<Outcome> outcomes = InvertEach(spectra, lambda);
    for (size_t i = 0; i < spectra.size(); ++i) {
      const Spectrum& s = spectra[i];
      const Outcome& o = outcomes[i];
      const std::string where =
          "cvsweep: " + ControlEscaped(file) + " (spectrum " + std::to_string(s.index) + "): ";
      if (!o.error.empty()) {
        err << where << ControlEscaped(o.error) << '\n';
        status = 1;
        // A refused spectrum sets the status but does not throw, so the file still counts as read.
        continue;
      }
      // True only when the test ran and failed; an empty optional does not compare equal to false.
      if (o.kk_valid == false)
        err << where
            << "fails the Kramers-Kronig test; its DRT is inverted all the same and may not "
               "be meaningful\n";
      if (gamma)
        out << (json ? DrtGammaJsonLine(s, *o.drt) : DrtGammaRows(s, *o.drt));
      else
        out << (json ? DrtJsonLine(s, *o.drt, o.kk_valid) : DrtText(s, *o.drt, o.kk_valid));
    }
    out.flush();
  });
  return std::max(status, read);
}

}  // namespace cv
