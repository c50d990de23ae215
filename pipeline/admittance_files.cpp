#include "pipeline/admittance_files.h"

#include "measured/spectrum.h"
#include "pipeline/folders.h"
#include "runtime/exceptions.h"

namespace cv {

std::vector<AdmittanceCurve> ReadAdmittanceCurves(const std::vector<std::string>& paths,
                                                  const AdmittanceReading& how,
                                                  std::vector<std::string>* skipped) {
  std::vector<AdmittanceCurve> curves;
  for (const std::string& path : paths) {
    const bool folder = path != "-" && IsFolder(path);
    for (const std::string& file : ExpandFolders({path})) {
      std::vector<Spectrum> spectra;
      try {
        spectra = ReadSpectra(file);
      } catch (const EInOutError& e) {
        if (!folder) throw;
        if (skipped) skipped->push_back(e.Message());
        continue;
      }
      for (AdmittanceCurve& c : AdmittanceCurves(spectra, how)) curves.push_back(std::move(c));
    }
  }
  return curves;
}

}  // namespace cv
