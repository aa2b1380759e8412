/*
 * Tables of inputs and results for the text forms of stored settings: integers, lists of position
 * numbers, and the screen suffix of value names. Each parser gets a fallback that no valid row
 * expects, so a rejected text cannot be mistaken for a parsed number.
 */
#include "SettingsText.h"

#include <gtest/gtest.h>

namespace folian::settings {
namespace {

TEST(SettingsText, IntegersAreDecimalWithinThirtyTwoBits) {
  const struct {
    std::string_view text;
    int expected;  // 999 stands for "not an integer"
  } cases[] = {
      {"0", 0},
      {"96", 96},
      {"-1", -1},
      {"+7", 7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 999},
      {"", 999},
      {"-", 999},
      {"1 ", 999},
      {" 1", 999},
      {"12a", 999},
      {"0x10", 999},
      {"1.5", 999},
      {"--1", 999},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToIntDef(c.text, 999), c.expected) << '"' << c.text << '"';
}

// Indexes count words from 0, and a run of commas and blanks is one separator, so 10,,20 has 20 at
// index 1. A bad word spoils only its own index: in a,5 index 0 falls back and index 1 is still 5.
TEST(SettingsText, PositionNumbersAreWordsBetweenCommasAndBlanks) {
  const struct {
    std::string_view text;
    std::size_t index;
    int expected;  // fallback 77
  } cases[] = {
      {"10,20,30,40", 3, 40}, {"10,,20", 1, 20}, {"10 , 20", 1, 20}, {" ,,10", 0, 10}, {"-5,-6", 1, -6},
      {"10,20", 2, 77},       {"a,5", 0, 77},    {"a,5", 1, 5},      {"", 0, 77},      {", ,", 0, 77},
      {"10;20", 0, 77},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PositionNumber(c.text, c.index, 77), c.expected) << '"' << c.text << "\" #" << c.index;
  }
}

TEST(SettingsText, SuffixAndNumberListAreFormattedAsStored) {
  EXPECT_EQ(ScreenSuffix(1024, 768), "(1024x768)");
  EXPECT_EQ(JoinNumbers(-1, -1, -3, 0), "-1,-1,-3,0");
}

}  // namespace
}  // namespace folian::settings
