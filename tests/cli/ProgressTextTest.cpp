/*
 * Checks the one-line progress display at chosen terminal widths, and the percentage within it. As
 * the width shrinks, ProgressText gives up the bar first, then the book and page counts, and at
 * last the percentage. Both functions take a Progress, whose book index counts from zero.
 */
#include "ProgressText.h"

#include <gtest/gtest.h>

namespace folian::cli {
namespace {

TEST(ProgressText, FitsTheTerminalWithTheShareDone) {
  // Room is kept for the widest text the counts can reach. For 45 of 100 pages that is "100%
  // 100/100 pages", 18 characters; a ten-cell bar with brackets and a space adds 13, so the 31 fit
  // in 32 columns but not in 31.
  const Progress one{0, 1, 45, 100}, batch{1, 3, 123, 456}, large{0, 1, 1234567, 2147483647};
  const struct {
    Progress progress;
    int columns;
    std::string text;
  } cases[] = {
      {one, 80, "[##################......................] 45% 45/100 pages"},
      {one, 40, "[########..........] 45% 45/100 pages"},
      {one, 32, "[####......] 45% 45/100 pages"},
      {one, 31, "45% 45/100 pages"},
      {one, 20, "45% 45/100 pages"},
      {one, 19, "45% 45/100 pages"},
      {one, 18, "45%"},
      {one, 5, "45%"},
      {one, 4, ""},
      {one, 0, "[##################......................] 45% 45/100 pages"},  // unknown: 80
      {batch, 80, "[################........................] 42% book 2/3, 123/456 pages"},
      {batch, 40, "42% book 2/3, 123/456 pages"},
      {batch, 20, "42%"},
      {{2, 3, 0, 0}, 40, "[###############........] 66% book 3/3"},  // its pages not counted yet
      {{0, 1, 7, 7}, 20, "100% 7/7 pages"},
      {large, 80, "[........................................] 0% 1234567/2147483647 pages"},
      {large, 40, "0% 1234567/2147483647 pages"},
  };
  for (const auto& c : cases) {
    const std::string text = ProgressText(c.progress, c.columns);
    EXPECT_EQ(text, c.text) << c.columns << " columns";
    EXPECT_LT(text.size(), static_cast<std::size_t>(c.columns > 0 ? c.columns : 80)) << "the cursor wraps";
  }
}

TEST(ProgressText, KeepsItsLayoutWhileTheCountsGrow) {
  for (const int columns : {80, 40, 30, 20, 12})
    for (const int books : {1, 12}) {
      const std::string first = ProgressText({books - 1, books, 0, 22158}, columns);
      // The step of 97 meets positions of one to five digits, such as 1, 98, 195, 1068 and 10089,
      // so a layout that followed the digits would shift.
      for (int position = 1; position <= 22158; position += 97) {
        const std::string text = ProgressText({books - 1, books, position, 22158}, columns);
        EXPECT_EQ(text.find(']'), first.find(']')) << text << " after " << first;
        EXPECT_EQ(text.find(' ') == std::string::npos, first.find(' ') == std::string::npos) << text;
      }
    }
}

TEST(ProgressText, NeverWiderThanTheTerminal) {
  for (const Progress& progress : {Progress{0, 1, 0, 1}, Progress{9999, 10000, 99999, 100000}})
    for (int columns = 1; columns <= 200; ++columns)
      EXPECT_LT(ProgressText(progress, columns).size(), static_cast<std::size_t>(columns)) << columns;
}

// The share is (book + position / pages) / books, rounded down: {3, 4, 1, 3} is 3.33 of 4, so 83.
// A book whose pages are still 0 adds nothing, and position times 100 can exceed 32 bits.
TEST(ProgressText, PercentDoneCountsTheBooksBeforeAndThePagesOfThisOne) {
  const struct {
    Progress progress;
    int percent;
  } cases[] = {
      {{0, 1, 0, 0}, 0},          {{0, 1, 0, 10}, 0},  {{0, 1, 9, 10}, 90},
      {{0, 1, 10, 10}, 100},      {{0, 2, 5, 10}, 25}, {{1, 2, 0, 0}, 50},
      {{1, 2, 10, 10}, 100},      {{3, 4, 1, 3}, 83},  {{0, 1, 2147483647, 2147483647}, 100},
      {{0, 1, 1, 2147483647}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PercentDone(c.progress), c.percent)
        << c.progress.book << "/" << c.progress.books << " " << c.progress.position << "/" << c.progress.pages;
}

}  // namespace
}  // namespace folian::cli
