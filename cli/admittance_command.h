// cvsweep admittance: C-f curves at many temperatures to a trap's
// activation energy, capture cross-section and density of states.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cv {

// `cvsweep admittance ...` with `args` after "admittance": the inflections as
// CSV (each Arrhenius result on standard error), or JSON lines of kinds
// "inflection", "arrhenius" and "dos". Returns 0 done, 1 a file that cannot
// be read or too few usable temperatures, 2 a usage error.
int RunAdmittance(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cv
