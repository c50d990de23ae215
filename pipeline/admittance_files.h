// Admittance data from files: the C-f curves of every spectrum the files
// hold, a folder standing for its files.
#pragma once

#include <string>
#include <vector>

#include "fitting/admittance.h"

namespace cv {

// The C-f curves of the files of `paths` (a folder: its files). A named file
// that cannot be read throws EInOutError; a file of a folder that holds no
// spectrum (a licence, a note) is passed over, its message added to
// `skipped`. Safe to call from several threads.
std::vector<AdmittanceCurve> ReadAdmittanceCurves(const std::vector<std::string>& paths,
                                                  const AdmittanceReading& how,
                                                  std::vector<std::string>* skipped = nullptr);

}  // namespace cv
