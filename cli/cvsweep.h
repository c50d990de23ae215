// cvsweep: the capacitance sweep for scripts, without a window.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cv {

// Runs cvsweep with `args` (without the program name), writing results to `out`
// and notices, errors and usage to `err`. Returns the exit status: 0 done,
// 1 a conversion error or arithmetic fault, 2 a usage error.
int RunCvsweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cv
