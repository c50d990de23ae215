/*
 * Runs the sweep against a host that stores points and notices in memory, and returns them with
 * the inputs converted and any error. An Exception does not leave RecordSweep; it becomes part of
 * the record.
 */
#include "command/sweep_record.h"

#include "command/calculate_command.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

// Keeps everything a sweep gives, and counts how far the command got so that
// the inputs stored before an error are known.
class RecordingHost : public CalculateHost {
 public:
  struct RecordedSeries : PointSeries {
    std::vector<std::array<double, 2>> points;
    bool cleared = false;
    void Clear() override {
      points.clear();
      cleared = true;
    }
    void AddXY(double x, double y) override { points.push_back({x, y}); }
  };

  explicit RecordingHost(const std::array<std::string, 4>& texts) : texts_(texts) {}
  std::string InputText(int box) override {
    // Gives the number of texts asked for only because CalculateCommand reads boxes 0 to 3 in
    // order.
    texts_read_ = box + 1;
    return texts_[static_cast<size_t>(box)];
  }
  PointSeries& Series(int index) override { return series_[static_cast<size_t>(index)]; }
  void ShowNotice(std::string_view text) override { notices.emplace_back(text); }
  std::string_view Separator() override { return "."; }

  // How many inputs were stored, given whether the command ended by an exception.
  int InputsStored(bool failed) const {
    // A series is cleared only once all four inputs are stored. If the third text is unreadable,
    // three were read, nothing was cleared and 2 is returned; if the sweep itself faults, all 4
    // count.
    if (!failed || series_[0].cleared) return texts_read_;
    return texts_read_ - 1;
  }
  std::vector<std::array<double, 2>>& Points(int i) {
    return series_[static_cast<size_t>(i)].points;
  }
  std::vector<std::string> notices;

 private:
  std::array<std::string, 4> texts_;
  int texts_read_ = 0;
  std::array<RecordedSeries, 2> series_;
};

}  // namespace

SweepRecord RecordSweep(const std::array<std::string, 4>& texts) {
  RecordingHost host(texts);
  SweepState state;
  SweepRecord record;
  bool failed = false;
  try {
    CalculateCommand(state, host);
  } catch (const Exception& e) {
    failed = true;
    record.error = SweepRecord::Error{e.ClassName(), e.Message()};
  }
  const double stored[] = {state.DopingDensity, state.RelativePermittivity, state.BuiltInPotential,
                           state.JunctionArea};
  // Inputs after a failed conversion were never set from their texts, so they are left out.
  for (int i = 0; i < host.InputsStored(failed); ++i) record.inputs.push_back(stored[i]);
  // The points gathered before an error are kept; they can be moved because the host ends here.
  record.capacitance = std::move(host.Points(0));
  record.inverse_square = std::move(host.Points(1));
  record.notices = std::move(host.notices);
  return record;
}

}  // namespace cv
