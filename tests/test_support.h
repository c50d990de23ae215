// Helpers shared by the tests: exact number text and a host that records
// everything a calculation does, in order.
#pragma once

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "command/calculate_command.h"
#include "runtime/shortest_text.h"

namespace cv::test {

// The shortest text that reads back as `x`: equal texts mean equal bits
// (including the sign of zero), and a failure prints readably.
inline std::string Repr(double x) {
  return ShortestText(x);
}

// Records every call of a sweep or a command as one line, in order:
// "C V,C", "R V,R", "notice TEXT", "clear N".
class RecordingHost : public CalculateHost, public SweepOutput {
 public:
  explicit RecordingHost(std::array<std::string, 4> texts = {"1e17", "10", "10", "1e-6"})
      : texts(std::move(texts)), series_{Recorder(*this, 0), Recorder(*this, 1)} {}

  std::array<std::string, 4> texts;
  std::vector<std::string> events;
  std::vector<int> texts_read;
  std::array<std::vector<std::array<double, 2>>, 2> points;
  std::vector<std::string> notices;

  std::string InputText(int box) override {
    texts_read.push_back(box);
    return texts[static_cast<size_t>(box)];
  }
  PointSeries& Series(int index) override { return series_[static_cast<size_t>(index)]; }
  void ShowNotice(std::string_view text) override {
    notices.emplace_back(text);
    events.push_back("notice " + std::string(text));
  }
  void AddCapacitancePoint(double v, double c) override { series_[0].AddXY(v, c); }
  void AddInverseSquarePoint(double v, double r) override { series_[1].AddXY(v, r); }

 private:
  struct Recorder : PointSeries {
    Recorder(RecordingHost& host, int index) : host(&host), index(index) {}
    RecordingHost* host;
    int index;
    void Clear() override {
      host->points[static_cast<size_t>(index)].clear();
      host->events.push_back("clear " + std::to_string(index));
    }
    void AddXY(double x, double y) override {
      host->points[static_cast<size_t>(index)].push_back({x, y});
      host->events.push_back(std::string(index == 0 ? "C " : "R ") + Repr(x) + "," + Repr(y));
    }
  };
  std::array<Recorder, 2> series_;
};

}  // namespace cv::test

namespace cv::test {

// The model's own sweep for four input texts: the computed points only.
struct ModelPoints {
  std::vector<double> v, c;
};
inline ModelPoints ModelSweep(const std::array<std::string, 4>& texts) {
  RecordingHost host(texts);
  SweepState state;
  CalculateCommand(state, host);
  ModelPoints points;
  for (const auto& p : host.points[0]) {
    points.v.push_back(p[0]);
    points.c.push_back(p[1]);
  }
  return points;
}

}  // namespace cv::test
