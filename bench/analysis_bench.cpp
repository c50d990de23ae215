// Reading and fitting a million-row measured file, part by part: the costs
// behind `cvsweep fit` and cvplot.read + cvplot.fit on large files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "measured/measured_data.h"
#include "fitting/mott_schottky.h"

namespace {

// A million rows of V and C as the benchmarks' file has them.
const std::string& MillionRows() {
  static const std::string text = [] {
    std::string t = "V [V]\tC [F]\n";
    const double k = 8.8454e-12 * 11.7 * 1.6e-19 * 2e22 / 2;
    char line[64];
    for (int i = 0; i < 1000000; ++i) {
      const double v = -5 + i * 5.5e-6;
      t.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%.6f\t%.10e\n", v,
                                                       1e-6 * std::sqrt(k / (0.8 - v)))));
    }
    return t;
  }();
  return text;
}

void BM_ReadMillionRows(benchmark::State& state) {
  const std::string& text = MillionRows();
  for (auto _ : state) benchmark::DoNotOptimize(cv::ParseMeasured(text, "big.tsv"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadMillionRows)->Unit(benchmark::kMillisecond);

void BM_FitMillionPoints(benchmark::State& state) {
  const cv::MeasuredCurve curve = cv::ParseMeasured(MillionRows(), "big.tsv")[0];
  cv::FitOptions options;
  options.relative_permittivity = 11.7;
  options.area = 1e-6;
  if (state.range(0)) {
    options.from = -5;
    options.to = 0.5;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(cv::FitMottSchottky(curve.voltage, curve.capacitance, options));
}
BENCHMARK(BM_FitMillionPoints)->ArgName("window")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
