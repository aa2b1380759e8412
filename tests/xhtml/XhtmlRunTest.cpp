/*
 * Runs RunXhtmlConversion on books held in memory and checks what reaches its two callbacks: the
 * files, by name and bytes, and the progress reports. Convert gathers both into a Written, which
 * the tests then compare with what they expect. Tests that fail a write or change the book in
 * mid-run call RunXhtmlConversion themselves with their own write callback. The expected order is
 * a count over the whole book, then the pages from text0.html on, then index.html.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BookText.h"
#include "Exceptions.h"
#include "XhtmlRun.h"

namespace folian {
namespace {

// Both lists keep the order of the calls. Names and bytes are copied out of the callback's views,
// so they can be checked after the run.
struct Written {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::pair<int, int>> progress;
};

// Returns the number of pages, without the contents file. The caller owns `written`, so what was
// recorded before an exception can still be checked.
int Convert(std::string_view book, const XhtmlOptions& options, Written& written) {
  MemoryReader reader(book);
  return RunXhtmlConversion(
      reader, options, [&](std::string_view name, std::string_view bytes) { written.files.emplace_back(name, bytes); },
      [&](int done, int total) { written.progress.emplace_back(done, total); });
}

// The 7 is the length of "<title>". The document must hold the element, as a failed find is not
// handled.
std::string Title(const std::string& document) {
  const std::size_t from = document.find("<title>") + 7;
  return document.substr(from, document.find("</title>") - from);
}

TEST(XhtmlRun, WritesEveryPageInOrderThenTheContents) {
  // "Мир и война\n" in Windows-1251, eleven characters and a line end, four times.
  std::string book;
  // Each line is 13 characters in the joined text, where its end counts as CR LF, so the book has
  // 52: one page of 64, four of 13, and six of 10 with the last holding 2.
  for (int i = 0; i < 4; ++i) book += "\xCC\xE8\xF0 \xE8 \xE2\xEE\xE9\xED\xE0\n";
  struct {
    BreakRule rule;
    // SIZE_MAX stands for a page without a limit; it would expose a page count rounded up by
    // adding the length first, since that sum wraps.
    std::size_t length;
    int pages;
  } cases[] = {
      {BreakRule::Exact, 64, 1}, {BreakRule::Exact, 13, 4},       {BreakRule::Exact, 10, 6},
      {BreakRule::Words, 10, 8}, {BreakRule::Exact, SIZE_MAX, 1}, {BreakRule::Words, SIZE_MAX, 1},
  };
  for (const auto& c : cases) {
    Written written;
    XhtmlOptions options;
    options.pageLength = c.length;
    options.breakRule = c.rule;
    options.bookName = "peace";
    ASSERT_EQ(Convert(book, options, written), c.pages) << c.length;
    // One file more than the pages, for the contents. It is an ASSERT because the loop below
    // indexes the files by page number.
    ASSERT_EQ(written.files.size(), static_cast<std::size_t>(c.pages) + 1);
    // The first report comes with the total known and no page done; then there is one per page and
    // none for the contents.
    std::vector<std::pair<int, int>> progress{{0, c.pages}};
    for (int i = 0; i < c.pages; ++i) {
      EXPECT_EQ(written.files[i].first, "text" + std::to_string(i) + ".html");
      // File names count from 0 and titles from 1: of four pages, text0.html is titled "peace
      // 1/4".
      EXPECT_EQ(Title(written.files[i].second), "peace " + std::to_string(i + 1) + "/" + std::to_string(c.pages));
      progress.emplace_back(i + 1, c.pages);
    }
    EXPECT_EQ(written.files.back().first, "index.html");
    EXPECT_NE(written.files.back().second.find("<a href=\"text" + std::to_string(c.pages - 1) + ".html\">"),
              std::string::npos);
    EXPECT_EQ(written.progress, progress);
  }
}

// The bytes have no line end, yet the page still closes the line with a break. The UTF-8 case
// starts with a byte order mark, which must not show up before the first letter.
TEST(XhtmlRun, TextComesByTheBooksCodePage) {
  // "Ёж" in each code page: the page shows U+0401 U+0436 whichever it was.
  struct {
    Encoding encoding;
    std::string bytes;
  } cases[] = {
      {Encoding::Windows1251, "\xA8\xE6"},
      {Encoding::CP866, "\xF0\xA6"},
      {Encoding::KOI8R, "\xB3\xD6"},
      {Encoding::UTF8, "\xEF\xBB\xBF\xD0\x81\xD0\xB6"},
  };
  for (const auto& c : cases) {
    Written written;
    XhtmlOptions options;
    options.encoding = c.encoding;
    ASSERT_EQ(Convert(c.bytes, options, written), 1);
    EXPECT_NE(written.files[0].second.find("<p class=\"text\">\xD0\x81\xD0\xB6<br/>\n</p>"), std::string::npos)
        << EncodingName(c.encoding) << "\n"
        << written.files[0].second;
  }
}

TEST(XhtmlRun, AnEmptyBookGetsOnlyItsContents) {
  // The second book needs its length given, or the view would stop at the zero byte and equal the
  // first. A zero byte ends the book, so the four letters after it do not count.
  for (const std::string_view book : {std::string_view(""), std::string_view("\0text", 5)}) {
    Written written;
    ASSERT_EQ(Convert(book, XhtmlOptions{}, written), 0);
    ASSERT_EQ(written.files.size(), 1u);
    EXPECT_EQ(written.files[0].first, "index.html");
    EXPECT_NE(written.files[0].second.find("The book is empty."), std::string::npos);
    EXPECT_EQ(written.progress, (std::vector<std::pair<int, int>>{{0, 0}}));
  }
}

TEST(XhtmlRun, MalformedUtf8StopsTheRunBeforeAnythingIsWritten) {
  // 0xC0 never occurs in well-formed UTF-8. It stands after 30000 letters and a CR LF, hence the
  // offset 30002, with hundreds of sound 64-character pages before it that must not be written
  // either.
  const std::string book = std::string(30000, 'a') + "\r\n\xC0\xAF";
  Written written;
  XhtmlOptions options;
  options.encoding = Encoding::UTF8;
  options.pageLength = 64;
  try {
    Convert(book, options, written);
    FAIL() << "no failure";
  } catch (const EMalformedUTF8& e) {
    EXPECT_EQ(e.Offset(), 30002u);
  }
  EXPECT_TRUE(written.files.empty());
  EXPECT_TRUE(written.progress.empty());
}

TEST(XhtmlRun, AFailedWriteEndsTheRun) {
  const std::string book(1000, 'x');
  MemoryReader reader(book);
  XhtmlOptions options;
  options.pageLength = 100;
  std::vector<std::string> names;
  const auto write = [&](std::string_view name, std::string_view) {
    // Throws before the name is recorded, so the list ends with text2.html and would show any page
    // or contents written after the failure.
    if (name == "text3.html") throw EWriteError();
    names.emplace_back(name);
  };
  EXPECT_THROW(RunXhtmlConversion(reader, options, write), EWriteError);
  EXPECT_EQ(names, (std::vector<std::string>{"text0.html", "text1.html", "text2.html"}));
}

TEST(XhtmlRun, ABookThatEndsEarlierWhenReadAgainFails) {
  // A zero byte written into the book between the count and the pages: the run stops
  // at the first page it would leave empty, in both break rules.
  for (const BreakRule rule : {BreakRule::Exact, BreakRule::Words}) {
    // Larger than the pieces the text is read in, so that the change is met when read.
    std::string book;
    while (book.size() < (4u << 20)) book += "word " + std::to_string(book.size()) + "\n";
    MemoryReader reader(book);
    XhtmlOptions options;
    // The expected count further down is rounded up: 65536 characters fill one page, 65537 need
    // two. It is taken from the joined text because each line end there is two characters, not
    // one.
    options.pageLength = 1 << 16;
    options.breakRule = rule;
    options.fileName = "book.txt";
    std::vector<std::string> names;
    const auto write = [&](std::string_view name, std::string_view) {
      // The first write comes after the count, so the total is already fixed here. The byte is
      // overwritten in place: the string keeps its size and buffer, and the reader meets the
      // change.
      if (names.empty()) book[book.size() / 2] = '\0';
      names.emplace_back(name);
    };
    try {
      RunXhtmlConversion(reader, options, write);
      ADD_FAILURE() << "no failure";
    } catch (const EBookChanged& e) {
      EXPECT_EQ(e.Message(), "The book book.txt changed while it was read");
    }
    // The pages up to the zero byte, and the first one it leaves empty is not written.
    EXPECT_EQ(names.size(),
              (JoinLines(std::string_view(book).substr(0, book.size() / 2)).size() - 1) / options.pageLength + 1);
    // The contents are written last, so a run that stops early must leave none.
    EXPECT_EQ(std::count(names.begin(), names.end(), "index.html"), 0);
  }
}

TEST(XhtmlRun, APageLengthOfZeroIsRefused) {
  MemoryReader reader("text");
  XhtmlOptions options;
  options.pageLength = 0;
  try {
    RunXhtmlConversion(reader, options, [](std::string_view, std::string_view) {});
    FAIL() << "no failure";
  } catch (const Exception& e) {
    // The catch takes the general Exception, so the message is what tells this refusal from other
    // failures.
    EXPECT_EQ(e.Message(), "The page length must be at least 1");
  }
}

}  // namespace
}  // namespace folian
