// A series of fits against frequency, temperature (the file's own, else its
// name's) and file order.
#include "fitting/series.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(Series, AgainstFrequencyTemperatureAndOrder) {
  std::vector<MeasuredCurve> curves(4);
  curves[0].file = "/d/C-V_SAMPLE_f1_T=303_K.txt";
  curves[1].file = "/d/C-V_SAMPLE_f1_T=123_K.txt";
  curves[2].file = "/d/run_-40C.csv";
  curves[3].file = "/d/plain.csv";
  curves[3].temperature = 77;  // the file's own word wins over its name
  curves[0].frequency = 1e5;
  curves[1].frequency = 1e3;
  std::vector<FitReport> fits(4);
  for (size_t i = 0; i < 4; ++i) fits[i].result.doping = 1e22 * static_cast<double>(i + 1);
  std::vector<const MeasuredCurve*> pointers;
  for (const MeasuredCurve& c : curves) pointers.push_back(&c);

  const auto by_t = ExtractSeries(pointers, fits, SeriesAxis::Temperature);
  ASSERT_EQ(by_t.size(), 4u);
  EXPECT_EQ(by_t[0].x, 77);
  EXPECT_EQ(by_t[1].x, 123);
  EXPECT_EQ(by_t[1].doping, 2e22);
  EXPECT_EQ(by_t[2].x, -40 + 273.15);
  EXPECT_EQ(by_t[3].x, 303);
  const auto by_f = ExtractSeries(pointers, fits, SeriesAxis::Frequency);
  ASSERT_EQ(by_f.size(), 2u);  // only the curves that have one
  EXPECT_EQ(by_f[0].x, 1e3);
  EXPECT_EQ(by_f[0].item, 1u);
  const auto by_order = ExtractSeries(pointers, fits, SeriesAxis::FileOrder);
  ASSERT_EQ(by_order.size(), 4u);
  EXPECT_EQ(by_order[3].x, 4);
  EXPECT_EQ(TemperatureOf(curves[3]), 77);
  MeasuredCurve none;
  none.file = "/d/5K_x/sample2.txt";  // a number in a folder's name is not the file's
  EXPECT_EQ(TemperatureOf(none), std::nullopt);
}

}  // namespace
}  // namespace cv
