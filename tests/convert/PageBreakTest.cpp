/*
 * Checks how a joined text is cut into pages, first for a single window, where PageCut says how
 * many bytes to take, and then for entire texts run through PageCutter. The latter go through
 * Pages, which collects what the cutter hands out and also holds its character counts and
 * CountPages to the same result. Some tests state exact cuts, while the generated books check
 * rules that hold at each length tried: the pages join to the text and none is too long.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "BookText.h"
#include "PageBreak.h"
#include "MemoryReader.h"
#include "TestFiles.h"
#include "UnicodeTables.h"
#include "UnicodeText.h"

namespace folian {
namespace {

// CR is not among them, so a page that ends in a lone CR is judged below like one cut inside a
// word.
bool IsBreak(char c) { return c == '\n' || c == ' ' || c == '\t'; }

std::size_t Characters(std::string_view text, TextUnit unit) {
  return unit == TextUnit::Byte ? text.size() : CountUtf8Characters(text);
}

// The pages of a joined text, read in pieces of `piece` bytes.
std::vector<std::string> Pages(std::string_view joined, std::size_t length, BreakRule rule, TextUnit unit,
                               std::size_t piece = 1 << 20) {
  // The text must be well-formed UTF-8 even for TextUnit::Byte, because the UnicodeText below is
  // built either way and its constructor throws on a malformed text. It must also be empty or end
  // in CR LF, or UnicodeText would add a line end and the pages would not join to the input.
  MemoryReader memory(joined);
  // UTF-8 comes through UnicodeText, which hands out whole characters as the cutter needs.
  UnicodeText unicode(memory, Encoding::UTF8);
  ByteReader& text = unit == TextUnit::Utf8 ? static_cast<ByteReader&>(unicode) : memory;
  PieceReader source(text, piece);
  PageCutter cutter(source, length, rule, unit);
  std::vector<std::string> pages;
  // An empty page marks the end of the text, so no stored page is empty and the tests may call
  // back() on each.
  for (std::string_view page; !(page = cutter.Next()).empty();) {
    EXPECT_EQ(cutter.Characters(), Characters(page, unit));
    pages.emplace_back(page);
  }
  // The cutter has used up the source, so CountPages needs it back at the start.
  source.Rewind();
  EXPECT_EQ(CountPages(source, length, rule, unit), pages.size());
  return pages;
}

// With goesOn set, a word at the window's end may be unfinished: "one two" is cut at 4, but kept
// whole at 7 when the text ends there. A final CR is held back because its LF may come next, so
// "abcde\r" gives 5; a lone "\r" is still taken, since a cut of 0 would make no progress.
TEST(PageBreak, PageCutTakesTheWindowUpToTheLastBreak) {
  struct {
    std::string_view window;
    bool goesOn;
    BreakRule rule;
    std::size_t cut;
  } cases[] = {
      {"one two", true, BreakRule::Exact, 7},
      {"one two", true, BreakRule::Words, 4},
      {"one two", false, BreakRule::Words, 7},
      {"one\ttwo", true, BreakRule::Words, 4},
      {"a\r\nbc", true, BreakRule::Words, 3},
      {"ab \r\nc", true, BreakRule::Words, 5},
      {"abcdef", true, BreakRule::Words, 6},
      {"abc de ", true, BreakRule::Words, 7},
      {"abcde\r", true, BreakRule::Words, 5},
      {"abcde\r", true, BreakRule::Exact, 6},
      {"\r", true, BreakRule::Words, 1},
      {"", false, BreakRule::Words, 0},
      {"\xD0\x96\xD0\xB8 \xD0\xB2", true, BreakRule::Words, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageCut(c.window, c.goesOn, c.rule), c.cut)
        << testing::PrintToString(c.window) << (c.rule == BreakRule::Words ? " words" : " exact");
  }
}

// The cut steps back over dashes that stand between breaks: in "she asked. — Home" the last break
// is at 15 bytes, but the cut is 11. It does so only if something is left for the page, so "—
// Homeward" is still cut at 4.
TEST(PageBreak, InUtf8ADashAloneGoesWithTheWordAfterIt) {
  const struct {
    std::string_view window;
    std::size_t cut;
  } cases[] = {
      {"she asked. \xE2\x80\x94 Home", 11},
      {"she asked. \xE2\x80\x93 Home", 11},
      {"she asked. - Home", 11},
      {"she asked. \xE2\x80\x94\r\nHome", 11},
      {"one \xE2\x80\x94 \xE2\x80\x94 two", 4},
      {"well\xE2\x80\x94 no", 8},
      {"a-b c", 4},
      {"\xE2\x80\x94 Homeward", 4},
      {"  \xE2\x80\x94 x", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageCut(c.window, true, BreakRule::Words, TextUnit::Utf8), c.cut) << testing::PrintToString(c.window);
    EXPECT_EQ(PageCut(c.window, true, BreakRule::Words, TextUnit::Byte), c.window.find_last_of("\n \t") + 1)
        << "single-byte text keeps its last break: " << testing::PrintToString(c.window);
    // The same text in Windows-1251, its characters given, is cut where its UTF-8 is.
    EXPECT_EQ(PageCut(Decode(Encoding::UTF8, c.window), true, BreakRule::Words, TextUnit::Byte, &kWindows1251Upper),
              CountUtf8Characters(c.window.substr(0, c.cut)))
        << "in a code page: " << testing::PrintToString(c.window);
  }
}

// At length 6 the window "three\r" gives up its CR, which leaves "three" and then a page of "\r\n"
// alone.
TEST(PageBreak, WordsMakeThesePages) {
  struct {
    std::string_view text;
    std::size_t length;
    std::vector<std::string> pages;
  } cases[] = {
      {"one two three\r\n", 6, {"one ", "two ", "three", "\r\n"}},
      {"one two\r\nthree four\r\n", 12, {"one two\r\n", "three four\r\n"}},
      {"abcdefghij\r\n", 4, {"abcd", "efgh", "ij\r\n"}},
      {"\xD0\x9C\xD0\xB8\xD1\x80 \xD0\xB2\xD0\xB0\xD0\xBC\r\n",
       5,
       {"\xD0\x9C\xD0\xB8\xD1\x80 ", "\xD0\xB2\xD0\xB0\xD0\xBC\r\n"}},
  };
  for (const auto& c : cases) {
    const TextUnit unit = CountUtf8Characters(c.text) == c.text.size() ? TextUnit::Byte : TextUnit::Utf8;
    EXPECT_EQ(Pages(c.text, c.length, BreakRule::Words, unit), c.pages) << testing::PrintToString(c.text);
  }
}

// Books of the kinds that matter, as joined texts in UTF-8.
std::string RussianProse() {
  // The characters take one to four bytes each. The index comes to i / 5 % 7, so each word stands
  // five times running, which also gives runs of lone dashes.
  const std::string words[] = {"\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0", "\xD0\xB8",     "\xD0\xBC\xD0\xB8\xD1\x80",
                               "\xC2\xAB\xD0\x9D\xD1\x83!\xC2\xBB",        "\xE2\x80\x94", "\xF0\x9F\x93\x96",
                               "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0,"};
  std::string text;
  for (unsigned i = 0; i < 900; ++i) {
    text += words[(i * 7 + i / 5) % 7];
    text += i % 13 == 12 ? "\r\n" : i % 41 == 40 ? "\r\n\r\n" : i % 17 == 3 ? "\t" : " ";
  }
  return text + "\r\n";
}

std::string LongWords() {
  // Lengths run from 1 to 297, so some words fit the shorter page lengths tested and others must
  // be split.
  std::string text;
  for (unsigned i = 0; i < 40; ++i) {
    text.append(1 + (i * 37) % 300, static_cast<char>('a' + i % 26));
    text += i % 5 == 4 ? "\r\n" : " ";
  }
  return text + "\r\n";
}

std::string NoBlanks() { return std::string(2000, 'x') + "\xD0\xAF" + std::string(777, 'y') + "\r\n"; }

TEST(PageBreak, APageLongerThanTheCutterFirstHoldsIsCutAsAnyOther) {
  std::string book;
  while (book.size() < (3 << 20)) book += RussianProse();
  for (const TextUnit unit : {TextUnit::Byte, TextUnit::Utf8}) {
    EXPECT_EQ(Pages(book, SIZE_MAX, BreakRule::Words, unit, 100000), std::vector<std::string>{book});
    // Leaving 1000 characters over makes exactly two pages, the first of them full.
    const std::size_t length = Characters(book, unit) - 1000;
    const auto pages = Pages(book, length, BreakRule::Exact, unit, 100000);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Characters(pages[0], unit), length);
    EXPECT_EQ(pages[0] + pages[1], book);
  }
}

TEST(PageBreak, PagesJoinedAreTheTextAndNoneIsTooLong) {
  const std::string books[] = {RussianProse(), LongWords(), NoBlanks(), "", "a\r\n"};
  for (const std::string& book : books) {
    for (const TextUnit unit : {TextUnit::Byte, TextUnit::Utf8}) {
      for (const BreakRule rule : {BreakRule::Exact, BreakRule::Words}) {
        for (const std::size_t length : {1, 2, 7, 64, 100, 9216}) {
          // Pieces of 5 make a page of 7 span several reads, yet still have room for a four-byte
          // character, which the cutter must receive whole.
          const auto pages = Pages(book, length, rule, unit, length == 7 ? 5 : 1 << 20);
          const std::string where = testing::PrintToString(book.substr(0, 20)) +
                                    (unit == TextUnit::Byte ? " bytes" : " utf-8") +
                                    (rule == BreakRule::Words ? " words " : " exact ") + std::to_string(length);
          std::string joined;
          for (const std::string& page : pages) joined += page;
          ASSERT_EQ(joined, book) << where;
          for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::size_t characters = Characters(pages[i], unit);
            ASSERT_LE(characters, length) << where << " page " << i;
            const bool last = i + 1 == pages.size();
            if (rule == BreakRule::Exact && !last) {
              ASSERT_EQ(characters, length) << where << " page " << i;
            }
            if (rule == BreakRule::Words && !last && !IsBreak(pages[i].back())) {
              // Cut only where a word fills the page: no break in it, and the length
              // taken, or all of it but a CR whose LF would have opened the next page.
              ASSERT_TRUE(std::none_of(pages[i].begin(), pages[i].end(), IsBreak)) << where << " page " << i;
              // The next page exists because this one is not the last. One character short is
              // allowed only for a held-back CR, as with "three" at length 6.
              const bool beforeCr = pages[i + 1].starts_with("\r\n");
              ASSERT_TRUE(characters == length || (characters + 1 == length && beforeCr)) << where << " page " << i;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace folian
