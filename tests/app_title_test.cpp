/*
 * Pins how a program path becomes a title: the file name up to its first dot, its first character
 * kept and the rest in lower case.
 */
#include "charts/app_title.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

// A closing capital sigma must give σ, not the word-final ς.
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
      {"/opt/PLOTÄÖ", "Plotäö"},
      {"/opt/ÄΣΣ.x", "Äσσ"},
      {"/opt/𝐀BC", "𝐀bc"},
  };
  for (const auto& t : cases)
    EXPECT_EQ(ApplicationTitle(QString::fromUtf8(t.path)).toStdString(), t.title) << t.path;
}

}  // namespace
}  // namespace cv
