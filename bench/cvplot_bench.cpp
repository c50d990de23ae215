// Speed of the sweep, the conversion and the whole command.
// Run: build/bench/cvplot_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <string>

#include "command/calculate_command.h"
#include "command/default_inputs.h"
#include "model/capacitance_sweep.h"
#include "runtime/convert.h"

namespace {

class Discard final : public cv::SweepOutput, public cv::CalculateHost, public cv::PointSeries {
 public:
  void AddCapacitancePoint(double v, double c) override { benchmark::DoNotOptimize(v + c); }
  void AddInverseSquarePoint(double v, double r) override { benchmark::DoNotOptimize(v + r); }
  void ShowNotice(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
  std::string InputText(int box) override { return cv::kDefaultInputs[static_cast<size_t>(box)]; }
  cv::PointSeries& Series(int) override { return *this; }
  void Clear() override {}
  void AddXY(double x, double y) override { benchmark::DoNotOptimize(x + y); }
};

void BM_Sweep(benchmark::State& st) {
  Discard out;
  cv::SweepState s;
  s.DopingDensity = 1e17;
  s.RelativePermittivity = 10;
  s.BuiltInPotential = 10;
  s.JunctionArea = 1e-6;
  s.ElementaryCharge = 1.6e-19;
  for (auto _ : st) cv::RunCapacitanceSweep(s, out);
}
BENCHMARK(BM_Sweep);

void BM_Convert(benchmark::State& st, std::string text) {
  for (auto _ : st) benchmark::DoNotOptimize(cv::TextToDouble(text, "."));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Convert, 1e17, std::string("1e17"));
BENCHMARK_CAPTURE(BM_Convert, 10, std::string("10"));
BENCHMARK_CAPTURE(BM_Convert, 8_8454e_12, std::string("8.8454e-12"));
BENCHMARK_CAPTURE(BM_Convert, 17_digits, std::string("2.1719914057534082e-13"));
BENCHMARK_CAPTURE(BM_Convert, 1MB_digits, "0." + std::string(1 << 20, '3'));

void BM_Command(benchmark::State& st) {
  Discard host;
  cv::SweepState s;
  for (auto _ : st) cv::CalculateCommand(s, host);
}
BENCHMARK(BM_Command);

}  // namespace
