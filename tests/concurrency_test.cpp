// Reading and fitting from several threads at once, as Python threads and the
// workbench's loader do, and the bulk reader's own helper thread on a large
// file: every thread gets what one thread alone gets. scripts/test also runs
// this under ThreadSanitizer.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <thread>
#include <vector>

#include "fitting/circuit_fit.h"
#include "measured/spectrum.h"
#include "pipeline/analysis_request.h"
#include "report/report.h"
#include "report/spectrum_report.h"
#include "scratch_folder.h"
#include "test_support.h"

namespace cv {
namespace {

// A diode's C-V of `rows` points, large enough for the bulk reader to split it.
std::string DiodeFile(int rows) {
  std::string text = "V (V),C (F)\n";
  for (int i = 0; i < rows; ++i) {
    const double v = -5 + 5.5 * i / rows;
    text += test::Repr(v) + "," +
            test::Repr(1e-6 * std::sqrt(1.6e-19 * 11.7 * 8.8454e-12 * 1e22 / (2 * (0.7 - v)))) +
            "\n";
  }
  return text;
}

// An Rs-(Rp‖Q) electrode's spectrum, 41 frequencies from 100 kHz to 10 mHz.
std::string ElectrodeSpectrum(double e) {
  std::string text = "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
  for (int i = 0; i <= 40; ++i) {
    const double f = 1e5 * std::pow(10, -7.0 * i / 40);
    const std::complex<double> jw(0, 2 * 3.141592653589793 * f);
    const std::complex<double> z = 20.0 + 1e5 / (1.0 + 1e5 * 2e-6 * (1 + e) * std::pow(jw, 0.9));
    text += test::Repr(f) + "\t" + test::Repr(z.real()) + "\t" + test::Repr(-z.imag()) + "\t" +
            test::Repr(e) + "\n";
  }
  return text;
}

// Everything one thread makes of the files: fits and circuit fits as JSON.
std::string Work(const std::string& diode, const std::vector<std::string>& spectra) {
  AnalysisRequest request;
  SetNumber(request, *FindOption("epsr"), 11.7);
  SetNumber(request, *FindOption("area"), 1e-6);
  FinishRequest(request);
  std::string out;
  for (const MeasuredCurve& c : ReadCurves(diode, request))
    out += FitJsonLine(FitCurve(c, request.settings));
  for (const std::string& file : spectra)
    for (const Spectrum& s : ReadSpectra(file)) {
      const CircuitFit fit = FitCircuit(s.frequency, s.z_real, s.z_imag, CircuitModel::RQ);
      out += SpectrumJsonLine(s, &fit);
    }
  return out;
}

TEST(Concurrency, ThreadsReadingAndFittingAtOnceGetWhatOneThreadGets) {
  test::Folder folder;
  const std::string diode = folder.Write("diode.csv", DiodeFile(20000));
  std::vector<std::string> spectra;
  for (int k = 0; k < 4; ++k)
    spectra.push_back(folder.Write("E" + std::to_string(k) + ".txt", ElectrodeSpectrum(0.1 * k)));
  const std::string alone = Work(diode, spectra);
  ASSERT_NE(alone.find("\"N\""), std::string::npos);
  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  for (std::string& g : got)
    threads.emplace_back([&] {
      for (int round = 0; round < 3; ++round) g += Work(diode, spectra);
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& g : got) EXPECT_EQ(g, alone + alone + alone);
}

}  // namespace
}  // namespace cv
