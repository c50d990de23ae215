#include "runtime/exceptions.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(Exceptions, MessagesAndClasses) {
  EXPECT_EQ(EZeroDivide().Message(), "0 による浮動小数点数除算");
  EXPECT_EQ(EInvalidOp().Message(), "不正な浮動小数点数演算命令");
  EXPECT_EQ(EOverflow().Message(), "浮動小数点数のオーバーフロー");
  EXPECT_EQ(EConvertError::NotANumber("abc").Message(), "'abc' は浮動小数点数ではありません");
  EXPECT_STREQ(EOverflow().ClassName(), "EOverflow");
  const EMathError& fault = EZeroDivide();
  EXPECT_STREQ(fault.ClassName(), "EZeroDivide");
}

TEST(Exceptions, ErrorBoxAddsAFullStop) {
  struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"ends with a stop.", "ends with a stop."},
      {"ends with a dash-", "ends with a dash-"},  // '-' sorts below '.'
      {"ends with a slash/", "ends with a slash/."},
      {"abc", "abc."},
      {"0 による浮動小数点数除算", "0 による浮動小数点数除算."},
  };
  for (const auto& t : cases)
    EXPECT_EQ(ErrorBoxText(t.message), t.shown) << "'" << t.message << "'";
}

}  // namespace
}  // namespace cv
