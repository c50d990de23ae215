#include "ui/app_title.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(ApplicationTitle, FromTheProgramFile) {
  struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"/usr/bin/cvplot", "cvplot"},
      {"cvplot", "cvplot"},
      {"/opt/x.y/CvPlot.Bin.exe", "Cvplot"},
      {"/home/u/build/app/CVPLOT", "Cvplot"},
      {"/tmp/.hidden", ""},
  };
  for (const auto& t : cases) EXPECT_EQ(ApplicationTitle(t.path), t.title) << t.path;
}

}  // namespace
}  // namespace cv
