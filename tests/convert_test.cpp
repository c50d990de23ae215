/*
 * Pins down how TextToDouble reads text: which spellings it accepts, which exception class answers
 * the others, and how the value is rounded. Tables pair a text with an outcome, and Convert folds
 * number and exception into one string so that both fit the same table. The message test calls
 * TextToDouble itself, because Convert keeps only the class name. The last test drives the
 * separator through LC_ALL, which needs a reload after each change.
 */
#include "runtime/convert.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "runtime/exceptions.h"
#include "test_support.h"

namespace cv {
namespace {

using test::Repr;

// The outcome of a conversion: the value's shortest text, or the exception class.
std::string Convert(std::string_view text, std::string_view separator = ".") {
  try {
    // Comparing texts instead of doubles tells -0 from 0, which == would treat as equal.
    return Repr(TextToDouble(text, separator));
  } catch (const Exception& e) {
    return e.ClassName();
  }
}

struct Case {
  const char* text;
  const char* outcome;
};

// Digits may be missing around the separator or after the exponent mark, so "." is 0 and "1e+" is
// 1, but "e5" has nothing before the mark and fails. Outer spaces are dropped; tabs, line breaks
// and inner spaces are not.
TEST(TextToDouble, Grammar) {
  const Case cases[] = {
      // Accepted forms.
      {"1e17", "1e+17"},
      {"  1e17  ", "1e+17"},
      {"10", "10"},
      {"1e-6", "1e-06"},
      {"+5", "5"},
      {"-5", "-5"},
      {"-0", "-0"},
      {"5.", "5"},
      {".5", "0.5"},
      {".", "0"},
      {"-.", "-0"},
      {"1e", "1"},
      {"1e+", "1"},
      {"1E-", "1"},
      {".e5", "0"},
      {"1.5E+3", "1500"},
      {"007", "7"},
      {"1e0000000000000001", "10"},
      {"0.000000000000000000000000000001", "1e-30"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      // Rejected forms.
      {"", "EConvertError"},
      {"   ", "EConvertError"},
      {"+", "EConvertError"},
      {"-", "EConvertError"},
      {"e5", "EConvertError"},
      {"abc", "EConvertError"},
      {"1,000", "EConvertError"},
      {"1 000", "EConvertError"},
      {"\t1", "EConvertError"},
      {"1\n", "EConvertError"},
      {"+-1", "EConvertError"},
      {"--1", "EConvertError"},
      {"1e--1", "EConvertError"},
      {"1.2.3", "EConvertError"},
      {"1e5.0", "EConvertError"},
      {"inf", "EConvertError"},
      {"nan", "EConvertError"},
      {"0x10", "EConvertError"},
      {"１", "EConvertError"},  // full-width digit
      {"1e17x", "EConvertError"},
  };
  for (const Case& t : cases) EXPECT_EQ(Convert(t.text), t.outcome) << "text '" << t.text << "'";
  // The length is given because a plain C string would end at the NUL and convert as "1".
  EXPECT_EQ(Convert(std::string_view("1\0", 2)), "EConvertError") << "embedded NUL";
}

// Exponent digits are taken while the value read so far is below 500. In 1e4990 the 499 still
// admits the 0, giving 4990; in 1e5000 the reading stops at 500 and the last 0 makes the text
// malformed. Leading zeros don't count.
TEST(TextToDouble, ExponentDigitsStopAt500) {
  const Case cases[] = {
      {"1e499", "EOverflow"},
      {"1e500", "EOverflow"},
      {"1e1000", "EOverflow"},
      {"1e4990", "EConvertError"},  // read whole: 499 then one more digit, beyond extended
      {"1e5000", "EConvertError"},  // 500 reached, one digit left over
      {"1e-1000", "0"},
      {"1e-4999", "0"},
      {"1e-5000", "EConvertError"},
      {"1e00000500", "EOverflow"},
      {"1e-0000000400", "0"},
  };
  for (const Case& t : cases) EXPECT_EQ(Convert(t.text), t.outcome) << "text '" << t.text << "'";
}

// Two upper limits apply: a value past double but within extended raises EOverflow, and one past
// extended raises EConvertError. Too small a value is no error and becomes a zero with the sign
// typed.
TEST(TextToDouble, RangesDecideTheError) {
  const Case cases[] = {
      {"1e400", "EOverflow"},
      {"-1e400", "EOverflow"},
      {"1e4932", "EOverflow"},
      {"1.1897314953572317e4932", "EOverflow"},
      {"1.1897314953572317650535e4932", "EOverflow"},      // below the extended range's end
      {"1.1897314953572317650536e4932", "EConvertError"},  // above it
      {"1.19e4932", "EConvertError"},
      {"1e4933", "EConvertError"},
      {"-1e4933", "EConvertError"},
      {"1e4999", "EConvertError"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"1.7976931348623158e308", "1.7976931348623157e+308"},    // rounds down to the largest
      {"1.797693134862315807e308", "1.7976931348623157e+308"},  // just below the midpoint
      {"1.7976931348623158079372897140531e308", "EOverflow"},   // just above it
      {"1e-400", "0"},
      {"-1e-400", "-0"},
      {"5e-324", "5e-324"},
      {"2.4703282292062328e-324", "5e-324"},  // just above half the smallest subnormal
      {"2.4703282292062327e-324", "0"},       // just below it
      {"2.2250738585072011e-308", "2.225073858507201e-308"},
  };
  for (const Case& t : cases) EXPECT_EQ(Convert(t.text), t.outcome) << "text '" << t.text << "'";
}

// Rounding first to extended and then to double stores another number than the
// one typed for some texts; the conversion rounds once, straight to double.
TEST(TextToDouble, RoundsOnceToTheNearestDouble) {
  // 9007199254740993 is 2^53 + 1, midway between 2^53 and 2^53 + 2, and goes to the even
  // significand, 2^53.
  const Case cases[] = {
      {"1e126", "1e+126"},
      {"1e23", "1e+23"},
      {"9007199254740993", "9007199254740992"},  // tie: to even
      {"9007199254740995", "9007199254740996"},  // tie: to even
      {"0.1", "0.1"},
      {"8.8454e-12", "8.8454e-12"},
      {"1.6e-19", "1.6e-19"},
  };
  for (const Case& t : cases) EXPECT_EQ(Convert(t.text), t.outcome) << "text '" << t.text << "'";
}

TEST(TextToDouble, CommaSeparator) {
  const Case cases[] = {
      {"1,5", "1.5"}, {",5", "0.5"}, {"1.5", "EConvertError"}, {"1e17", "1e+17"}, {"10", "10"},
  };
  for (const Case& t : cases)
    EXPECT_EQ(Convert(t.text, ","), t.outcome) << "text '" << t.text << "'";
}

// The message carries the text byte for byte: outer spaces, invalid UTF-8 and quotes stay, and
// 70000 characters are not shortened.
TEST(TextToDouble, MessageQuotesTheWholeText) {
  const std::string texts[] = {"abc", " 1 2 ", "\xff\xfe", "'quoted'", std::string(70000, 'x')};
  for (const std::string& text : texts) {
    try {
      TextToDouble(text, ".");
      ADD_FAILURE() << "accepted '" << text.substr(0, 20) << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + text + "' は浮動小数点数ではありません");
    }
  }
}

TEST(TextToDouble, VeryLongTexts) {
  const std::string ones(1 << 20, '1');
  EXPECT_EQ(Convert("0." + ones), "0.1111111111111111");
  // The exponent has to be weighed against the digit's position: 4990 less 1048577 places leaves
  // about 1e-1043587, which is 0.
  EXPECT_EQ(Convert("0." + std::string(1 << 20, '0') + "1e4990"), "0");
  EXPECT_EQ(Convert(ones), "EConvertError");
  EXPECT_EQ(Convert("1" + std::string(400, '0')), "EOverflow");
  EXPECT_EQ(Convert(std::string(1 << 20, ' ')), "EConvertError");
  EXPECT_EQ(Convert("-0." + std::string(1 << 20, '0')), "-0");
}

TEST(DecimalSeparator, ReadFromTheRegionalSetting) {
  // The C locale always exists; its separator is ".".
  setenv("LC_ALL", "C", 1);
  ReloadDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), ".");
  setenv("LC_ALL", "no_such_LOCALE.UTF-8", 1);
  ReloadDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), ".");
  // Later tests must not inherit the locale set here, so LC_ALL is removed and the separator read
  // again.
  unsetenv("LC_ALL");
  ReloadDecimalSeparator();
}

}  // namespace
}  // namespace cv
