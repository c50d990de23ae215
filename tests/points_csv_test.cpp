#include "charts/points_csv.h"

#include <gtest/gtest.h>

#include <limits>

namespace cv {
namespace {

TEST(PointsCsv, ShortestRoundTripRows) {
  const std::vector<Point> points = {{-4.800000000000001, 2.186617775766331e-13},
                                     {-0.0, std::numeric_limits<double>::denorm_min()},
                                     {5, 1.7976931348623157e308}};
  EXPECT_EQ(
      PointsCsv("V", "C", points),
      "V,C\n-4.800000000000001,2.186617775766331e-13\n-0,5e-324\n5,1.7976931348623157e+308\n");
  EXPECT_EQ(PointsCsv("V", "InvC2", {}), "V,InvC2\n");
}

}  // namespace
}  // namespace cv
