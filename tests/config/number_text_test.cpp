/*
 * Checks three number scanners and a digit test against tables of texts. The strict scanner
 * refuses leading blanks and clamps at the largest value, the leading-number scanner skips white
 * space and wraps, and the third picks the base from the prefix and clamps at both signed ends.
 * Where `end` is compared, it is the index after the last character used, and 0 without digits.
 */
#include "config/number_text.h"

#include <gtest/gtest.h>

namespace histsweep {
namespace {

TEST(NumberTextTest, StrictUnsignedSaturatesAndNegates) {
  struct Case {
    std::string text;
    int base;
    bool hasDigits;
    std::uint32_t value;
    std::size_t end;
  };
  // A minus sign negates modulo 2^32, so "-2" gives 4294967294. A value that overflows stays at
  // the maximum even with a minus sign.
  const Case cases[] = {
      {"0", 10, true, 0, 1},
      {"+7", 10, true, 7, 2},
      {"-2", 10, true, 4294967294u, 2},
      {"-1", 10, true, 4294967295u, 2},
      {"4294967295", 10, true, 4294967295u, 10},
      {"4294967296", 10, true, 4294967295u, 10},
      {"-99999999999", 10, true, 4294967295u, 12},
      {"10k", 10, true, 10, 2},
      {"k", 10, false, 0, 0},
      {"-", 10, false, 0, 0},
      {" 5", 10, false, 0, 0},
      {"644", 8, true, 420, 3},
      {"8", 8, false, 0, 0},
      {"0x10", 10, true, 0, 1},
  };
  for (const Case& c : cases) {
    ScannedNumber number = scanStrictUnsigned(c.text, c.base);
    EXPECT_EQ(number.hasDigits, c.hasDigits) << c.text;
    EXPECT_EQ(number.value, c.value) << c.text;
    EXPECT_EQ(number.end, c.end) << c.text;
  }
}

TEST(NumberTextTest, LeadingNumberSkipsWhiteSpaceAndWraps) {
  struct Case {
    std::string text;
    int base;
    bool hasDigits;
    std::uint32_t value;
  };
  // Wrapping keeps the value modulo 2^32: 4294967297 becomes 1. In base 8, "78" stops at the 8 and
  // gives 7.
  const Case cases[] = {
      {"12abc", 10, true, 12},       {"  \t12", 10, true, 12},    {"abc", 10, false, 0},
      {"-1", 10, true, 4294967295u}, {"4294967297", 10, true, 1}, {"+", 10, false, 0},
      {"0777", 8, true, 511},        {"78", 8, true, 7},          {"9", 8, false, 0},
  };
  for (const Case& c : cases) {
    ScannedNumber number = scanLeadingNumber(c.text, c.base);
    EXPECT_EQ(number.hasDigits, c.hasDigits) << c.text;
    EXPECT_EQ(number.value, c.value) << c.text;
  }
}

TEST(NumberTextTest, AutoBaseSignedChoosesTheBaseAndSaturates) {
  struct Case {
    std::string text;
    bool hasDigits;
    std::int32_t value;
    std::size_t end;
  };
  // A leading 0 selects octal, so "08" yields just the 0 and ends at 1; "0x" without a hexadecimal
  // digit does the same. The minimum is written as a difference because 2147483648 does not fit a
  // 32-bit int.
  const Case cases[] = {
      {"0x10", true, 16, 4},
      {"0X1f", true, 31, 4},
      {"010", true, 8, 3},
      {"0", true, 0, 1},
      {"-2", true, -2, 2},
      {"+5", true, 5, 2},
      {"7d", true, 7, 1},
      {"08", true, 0, 1},
      {"0x", true, 0, 1},
      {"0xg", true, 0, 1},
      {"99999999999", true, 2147483647, 11},
      {"-99999999999", true, -2147483647 - 1, 12},
      {"2147483648", true, 2147483647, 10},
      {"-2147483648", true, -2147483647 - 1, 11},
      {"x", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    ScannedSignedNumber number = scanAutoBaseSigned(c.text);
    EXPECT_EQ(number.hasDigits, c.hasDigits) << c.text;
    EXPECT_EQ(number.value, c.value) << c.text;
    EXPECT_EQ(number.end, c.end) << c.text;
  }
}

TEST(NumberTextTest, DigitsOnly) {
  EXPECT_TRUE(isDigitsOnly("0123"));
  EXPECT_FALSE(isDigitsOnly(""));
  EXPECT_FALSE(isDigitsOnly("+5"));
  EXPECT_FALSE(isDigitsOnly("1a"));
}

}  // namespace
}  // namespace histsweep
