// cvsweep fit, profile and curves: measured files through the analysis.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cv {

// `cvsweep fit …` with `args` after "fit": one result per curve, each
// written and flushed as it is done. Returns 0 done, 1 a bad file or a
// refused fit, 2 a usage error.
int RunFit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `cvsweep profile …` with `args` after "profile": exactly one curve after
// the selection, else the curves and how to pick one.
int RunProfile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `cvsweep mos …` with `args` after "mos": a MOS capacitor's Cox, tox, N,
// flat band, threshold, Rs and Dit per curve (the high-frequency one, with a
// low-frequency curve from --low or the same file). 0 done, 1 a bad file or a
// refusal, 2 a usage error.
int RunMos(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `cvsweep curves FILE...`: what was read of each curve.
int RunCurves(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cv
