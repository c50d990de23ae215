/*
 * Writes the points and the results of spectra as CSV rows or JSON lines, built up in one string.
 * Both functions walk the same list of SpectrumResults, whose pointers are borrowed: the spectrum
 * must be set, while a null test, fit or DRT means there is none. In CSV each branch has to write
 * as many fields as the header names, so a missing result becomes a run of commas.
 */
#include "workbench/spectra_export.h"

#include <cmath>

#include "report/drt_report.h"
#include "report/json_object.h"
#include "report/report.h"
#include "report/spectrum_report.h"

namespace cv {
namespace {

// The value where the fit determines it, else empty: a value the data cannot
// tell is no result.
std::string Determined(const CircuitFit& fit, const char* name, double x) {
  return fit.Determined(name) ? CsvNumber(x) : std::string();
}

}  // namespace

std::string SpectraPointsText(const std::vector<SpectrumResults>& spectra, bool json) {
  std::string out = json ? std::string() : "file,spectrum,E,f,Z_real,Z_imag,used\n";
  for (const SpectrumResults& r : spectra) {
    const Spectrum& s = *r.spectrum;
    for (size_t i = 0; i < s.frequency.size(); ++i) {
      // A point beyond the end of left_out counts as used, so an empty vector means that no point
      // is left out.
      const bool used = i >= r.left_out.size() || !r.left_out[i];
      if (json) {
        out += JsonObject()
                   .Add("file", s.file)
                   .Add("spectrum", s.index)
                   .Add("E", s.potential)
                   .Add("f", s.frequency[i])
                   .Add("Z_real", s.z_real[i])
                   .Add("Z_imag", s.z_imag[i])
                   .Add("used", used)
                   .Line();
        continue;
      }
      out += CsvField(s.file) + ',' + std::to_string(s.index) + ',' + CsvNumber(s.potential) + ',' +
             CsvNumber(s.frequency[i]) + ',' + CsvNumber(s.z_real[i]) + ',' +
             CsvNumber(s.z_imag[i]) + ',' + (used ? "true" : "false") + '\n';
    }
  }
  return out;
}

std::string SpectraResultsText(const std::vector<SpectrumResults>& spectra, bool json) {
  std::string out;
  if (!json)
    out =
        "file,spectrum,E,points,left_out,circuit,Rs,Rs_stderr,Rp,Rp_stderr,Q_or_C,Q_or_C_stderr,n,"
        "n_stderr,L,L_stderr,Ceff,Ceff_stderr,ceff,chi2,not_determined,no_fit,kk_valid,R_inf,"
        "R_pol,lambda,lambda_rule,drt_peaks,no_drt\n";
  for (const SpectrumResults& r : spectra) {
    const Spectrum& s = *r.spectrum;
    size_t left = 0;
    for (bool b : r.left_out) left += b;
    // Empty both without a test and with a test that reached no verdict.
    const std::optional<bool> kk_valid = r.kk ? r.kk->valid : std::nullopt;
    if (json) {
      std::string line = SpectrumJsonLine(s, r.fit, r.kk);
      // The points left out, by index in the file's order, before the closing brace.
      std::string indices = "[";
      // The opening bracket alone has length 1, so the comma comes only from the second index on:
      // points 0 and 3 give [0,3].
      for (size_t i = 0; i < r.left_out.size(); ++i)
        if (r.left_out[i]) indices += (indices.size() > 1 ? "," : "") + std::to_string(i);
      // The last brace closes the line's object; inserting before it keeps the line break at the
      // end.
      line.insert(line.rfind('}'),
                  ",\"left_out\":" + indices + "]" +
                      (r.fit ? std::string() : ",\"no_fit\":" + JsonString(r.fit_why)));
      out += line;
      // The DRT is a JSON line of its own after the spectrum's line.
      if (r.drt) out += DrtJsonLine(s, *r.drt, kk_valid);
      continue;
    }
    // Of 40 points with 3 left out, the row says 37 and 3.
    out += CsvField(s.file) + ',' + std::to_string(s.index) + ',' + CsvNumber(s.potential) + ',' +
           std::to_string(s.frequency.size() - left) + ',' + std::to_string(left) + ',';
    if (const CircuitFit* f = r.fit) {
      std::string missing;
      for (const auto& [name, why] : f->not_determined)
        missing += (missing.empty() ? "" : "; ") + name + ": " + why;
      out += std::string(CircuitName(f->model)) + ',' + Determined(*f, "Rs", f->rs) + ',' +
             Determined(*f, "Rs", f->rs_stderr) + ',' + Determined(*f, "Rp", f->rp) + ',' +
             Determined(*f, "Rp", f->rp_stderr) + ',';
      // The fit keeps one field c for both circuits but records its determination under a
      // different name for each.
      const char* c = f->model == CircuitModel::RQ ? "Q" : "C";
      out += Determined(*f, c, f->c) + ',' + Determined(*f, c, f->c_stderr) + ',' +
             Determined(*f, "n", f->n) + ',' + Determined(*f, "n", f->n_stderr) + ',';
      // L and its error are two fields: without a determined L, one comma here and the one
      // appended after it leave both empty.
      out += (f->l && f->Determined("L") ? CsvNumber(*f->l) + ',' + CsvNumber(f->l_stderr)
                                         : std::string(",")) +
             ',';
      out += Determined(*f, "Ceff", f->ceff) + ',' + Determined(*f, "Ceff", f->ceff_stderr) + ',' +
             CeffName(f->model, f->ceff_rule) + ',' + CsvNumber(f->chi2) + ',' + CsvField(missing) +
             ",,";
    } else {
      // The 16 commas skip the fields from circuit to not_determined, which puts the reason under
      // no_fit.
      out += std::string(16, ',') + CsvField(r.fit_why) + ',';
    }
    out += std::string(kk_valid ? (*kk_valid ? "true" : "false") : "") + ',';
    if (const Drt* d = r.drt) {
      std::string peaks;
      for (const DrtPeak& p : d->peaks)
        peaks += (peaks.empty() ? "" : " ") + CsvNumber(p.tau) + ':' + CsvNumber(p.r) + ':' +
                 CsvNumber(p.area_fraction) + (p.spurious ? ":spurious" : "");
      out += CsvNumber(d->r_inf) + ',' + CsvNumber(d->r_pol) + ',' + CsvNumber(d->lambda) + ',' +
             CsvField(d->lambda_rule) + ',' + CsvField(peaks) + ",\n";
    } else {
      // Five commas skip R_inf to drt_peaks, so the reason lands in the last field, no_drt.
      out += ",,,,," + CsvField(r.drt_why) + '\n';
    }
  }
  return out;
}

}  // namespace cv
