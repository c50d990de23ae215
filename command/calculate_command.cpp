/*
 * Converts the host's four texts into the sweep state and runs the sweep, passing its points and
 * notices on to the host through SeriesOutput.
 */
#include "command/calculate_command.h"

#include "runtime/convert.h"

namespace cv {
namespace {

// Binds the sweep's results to the host's two series and its notice box.
class SeriesOutput final : public SweepOutput {
 public:
  // Both series are fetched once, so the host must return objects that outlive the sweep.
  explicit SeriesOutput(CalculateHost& host)
      : host_(host), capacitance_(host.Series(0)), inverse_square_(host.Series(1)) {}
  void AddCapacitancePoint(double v, double c) override { capacitance_.AddXY(v, c); }
  void AddInverseSquarePoint(double v, double r) override { inverse_square_.AddXY(v, r); }
  void ShowNotice(std::string_view text) override { host_.ShowNotice(text); }

 private:
  CalculateHost& host_;
  PointSeries& capacitance_;
  PointSeries& inverse_square_;
};

}  // namespace

void CalculateCommand(SweepState& state, CalculateHost& host) {
  state.DopingDensity = TextToDouble(host.InputText(0), host.Separator());
  state.RelativePermittivity = TextToDouble(host.InputText(1), host.Separator());
  state.BuiltInPotential = TextToDouble(host.InputText(2), host.Separator());
  state.JunctionArea = TextToDouble(host.InputText(3), host.Separator());
  state.ElementaryCharge = kElementaryCharge;
  // Cleared only after all four conversions, so an unreadable text leaves the old curves standing;
  // RecordingHost also takes the clearing as proof that every input was stored.
  host.Series(0).Clear();
  host.Series(1).Clear();
  SeriesOutput output(host);
  RunCapacitanceSweep(state, output);
}

}  // namespace cv
