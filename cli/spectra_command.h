// cvsweep spectra: the impedance spectra of files, one per potential.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cv {

// `cvsweep spectra [--json] FILE...` with `args` after "spectra": each file's
// spectra as a readable list, or a JSON line each. Returns 0 done, 1 a file
// that cannot be read, 2 a usage error.
// --kk adds each spectrum's Kramers-Kronig test.
int RunSpectra(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `cvsweep kk [--json] FILE...` with `args` after "kk": the residuals of the
// Kramers-Kronig test, a CSV row (or JSON line) per frequency of each
// spectrum; a spectrum too small to judge is named on `err`. Returns 0 done,
// 1 a file that cannot be read, 2 a usage error.
int RunKk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cv
