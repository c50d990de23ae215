// cvsweep drt: the distribution of relaxation times of each spectrum.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cv {

// `cvsweep drt [--lambda X] [--gamma] [--json] FILE...` with `args` after
// "drt": per spectrum R∞, R_pol, λ and the peaks (readable lines or a JSON
// line), or with --gamma γ a row per τ. A spectrum that fails the
// Kramers-Kronig test is inverted all the same, with a warning on `err`; one
// that is refused, or whose λ search or NNLS fails, is named on `err` and the
// others go on. Returns 0 done, 1 a file or spectrum that could not be read
// or inverted, 2 a usage error.
int RunDrt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cv
