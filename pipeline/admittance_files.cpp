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

AdmittanceSettings AdmittanceSettingsOf(const AnalysisRequest& request) {
  AdmittanceSettings settings;
  settings.t2 = request.admittance.t2;
  settings.dos = request.admittance.dos;
  settings.mstar = request.admittance.mstar;
  settings.vbi = request.admittance.vbi;
  // The permittivity's rule refuses 0, which stands for none given.
  if (request.settings.relative_permittivity != 0)
    settings.epsr = request.settings.relative_permittivity;
  settings.area = request.settings.area;
  return settings;
}

AdmittanceReading AdmittanceReadingOf(const AnalysisRequest& request) {
  AdmittanceReading how;
  how.model = request.read.model.value_or(CapacitanceModel::Parallel);
  how.series_resistance = request.read.series_resistance;
  return how;
}

}  // namespace cv
