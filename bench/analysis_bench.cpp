// Reading and fitting a million-row measured file, part by part: the costs
// behind `cvsweep fit` and cvplot.read + cvplot.fit on large files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fitting/mott_schottky.h"
#include "measured/measured_data.h"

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

// The automatic window on a curve of `points` with 0.3 % noise and bent
// ends, as a C-V sweep of an instrument gives it.
void BM_AutoWindow(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> v, c;
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < n; ++i) {
    const double volt = -3 + 3.5 * i / (n - 1);
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    const double noise = 0.003 * (static_cast<double>(x >> 11) / 9007199254740992.0 - 0.5) * 3.46;
    const double edge = std::max(0.0, volt - 0.2) + std::max(0.0, -2.5 - volt);
    v.push_back(volt);
    c.push_back((1 + noise) / std::sqrt(1e16 * (0.8 - volt) * (1 + edge * edge)));
  }
  cv::FitOptions options;
  options.relative_permittivity = 11.7;
  options.area = 1e-6;
  for (auto _ : state) benchmark::DoNotOptimize(cv::FitMottSchottky(v, c, options));
}
BENCHMARK(BM_AutoWindow)
    ->ArgName("points")
    ->Arg(41)
    ->Arg(101)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
