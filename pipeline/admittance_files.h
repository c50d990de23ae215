// Admittance data from files: the C-f curves of every spectrum the files
// hold, a folder standing for its files.
#pragma once

#include <string>
#include <vector>

#include "fitting/admittance.h"
#include "pipeline/analysis_request.h"

namespace cv {

// The C-f curves of the files of `paths` (a folder: its files). A named file
// that cannot be read throws EInOutError; a file of a folder that holds no
// spectrum (a licence, a note) is passed over, its message added to
// `skipped`. Safe to call from several threads.
std::vector<AdmittanceCurve> ReadAdmittanceCurves(const std::vector<std::string>& paths,
                                                  const AdmittanceReading& how,
                                                  std::vector<std::string>* skipped = nullptr);

// Admittance spectroscopy's settings from the request: its own, and εr and the
// area, which it shares with the C-V fit. Safe to call concurrently.
AdmittanceSettings AdmittanceSettingsOf(const AnalysisRequest& request);

// How the C-f curves are read: C and G by the parallel model unless the
// request names the series one, less its series resistance. Safe to call concurrently.
AdmittanceReading AdmittanceReadingOf(const AnalysisRequest& request);

}  // namespace cv
