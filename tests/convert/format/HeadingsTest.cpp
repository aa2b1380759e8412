#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Headings.h"
#include "TestFiles.h"

namespace folian {
namespace {

// A paragraph of about `words` words.
std::string Prose(int words) {
  std::string out;
  for (int i = 0; i < words; ++i) out += (i % 12 == 11) ? "word.\n" : "word ";
  return out + "end.\n";
}

std::vector<Heading> Find(std::string_view joined, std::size_t piece = 0) {
  HeadingFinder finder;
  if (piece == 0) piece = joined.size() + 1;
  for (std::size_t at = 0; at < joined.size(); at += piece) finder.Add(joined.substr(at, piece));
  return finder.Finish();
}

// Each heading's title and level, and the text at its offset as "title|level|text".
std::vector<std::string> Shown(std::string_view joined, const std::vector<Heading>& headings) {
  std::vector<std::string> shown;
  for (const Heading& h : headings)
    shown.push_back(h.title + "|" + std::to_string(h.level) + "|" + std::string(joined.substr(h.offset, h.size)));
  return shown;
}

TEST(Headings, PatternsThatRepeatAsChaptersDo) {
  const std::string prose = Prose(300);
  std::string keywords, roman, english, capitals, parts, once, inProse;
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i), r = std::string(static_cast<std::size_t>(i), 'I');
    keywords += "Глава " + n + "\n\n" + prose + "\n";
    roman += "\n" + r + "\n\n" + prose;
    english += "CHAPTER " + r + ".\n\nTHE STORM " + n + "\n\n" + prose + "\n";
    capitals += "\nВ ДОРОГЕ " + n + "\n\n" + prose;
    parts += "ЧАСТЬ " +
             std::string(i == 1   ? "ПЕРВАЯ"
                         : i == 2 ? "ВТОРАЯ"
                                  : "ТРЕТЬЯ") +
             "\n\nГлава " + n + ". Встреча\n\n" + prose + "Глава " + n + "1\n\n" + prose;
    inProse += "Глава семьи сказал, что книга первая лежит на столе.\nBook two of the series was\n" + prose;
  }
  once = "Глава 1\n\n" + prose + "\nIV\n\n" + prose;
  const struct {
    std::string_view name;
    std::string text;
    std::vector<std::string> headings;
  } cases[] = {
      {"a keyword and a number", keywords, {"Глава 1|1|Глава 1", "Глава 2|1|Глава 2", "Глава 3|1|Глава 3"}},
      {"Roman numerals alone", roman, {"I|1|I", "II|1|II", "III|1|III"}},
      {"a keyword and a Roman numeral, then the title",
       english,
       {"CHAPTER I. THE STORM 1|1|CHAPTER I.\r\n\r\nTHE STORM 1",
        "CHAPTER II. THE STORM 2|1|CHAPTER II.\r\n\r\nTHE STORM 2",
        "CHAPTER III. THE STORM 3|1|CHAPTER III.\r\n\r\nTHE STORM 3"}},
      {"capitals standing alone",
       capitals,
       {"В ДОРОГЕ 1|1|В ДОРОГЕ 1", "В ДОРОГЕ 2|1|В ДОРОГЕ 2", "В ДОРОГЕ 3|1|В ДОРОГЕ 3"}},
      {"parts above chapters",
       parts,
       {"ЧАСТЬ ПЕРВАЯ|1|ЧАСТЬ ПЕРВАЯ", "Глава 1. Встреча|2|Глава 1. Встреча", "Глава 11|2|Глава 11",
        "ЧАСТЬ ВТОРАЯ|1|ЧАСТЬ ВТОРАЯ", "Глава 2. Встреча|2|Глава 2. Встреча", "Глава 21|2|Глава 21",
        "ЧАСТЬ ТРЕТЬЯ|1|ЧАСТЬ ТРЕТЬЯ", "Глава 3. Встреча|2|Глава 3. Встреча", "Глава 31|2|Глава 31"}},
      {"a pattern met once is none", once, {}},
      {"keywords in running text are none", inProse, {}},
  };
  for (const auto& c : cases) {
    const std::string joined = CrLfLines(c.text);
    EXPECT_EQ(Shown(joined, Find(joined)), c.headings) << c.name;
    EXPECT_EQ(Shown(joined, Find(joined, 7)), c.headings) << c.name << ", given in pieces";
  }
}

TEST(Headings, AFloodOfCapitalsIsNoHeadingsAndIsNotHeld) {
  // A book of short lines in capitals, each standing alone: far more than chapters.
  HeadingFinder finder;
  std::size_t most = 0;
  for (int i = 0; i < 100000; ++i) {
    finder.Add(CrLfLines("НЕ ГЛАВА, А СТРОКА\n\n"));
    most = std::max(most, finder.Held());
  }
  EXPECT_LE(most, 150u);
  EXPECT_EQ(finder.Finish().size(), 0u);
}

TEST(Headings, ManyChaptersInALongBookAreKept) {
  // 400 chapters of 2000 words: more than 150, as plausible as fewer.
  HeadingFinder finder;
  const std::string chapter = CrLfLines(Prose(2000));
  for (int i = 1; i <= 400; ++i) {
    finder.Add(CrLfLines("Chapter " + std::to_string(i) + "\n\n"));
    finder.Add(chapter);
  }
  const std::vector<Heading> headings = finder.Finish();
  ASSERT_EQ(headings.size(), 400u);
  EXPECT_EQ(headings.back().title, "Chapter 400");
}

TEST(Headings, ATitleIsCutAtAWholeCharacter) {
  std::string text;
  for (int i = 1; i <= 2; ++i)
    text += "Глава " + std::to_string(i) + ". " + std::string(71, 'x') + "ЖЖЖЖЖЖЖЖЖЖ\n\n" + Prose(100);
  const std::vector<Heading> headings = Find(CrLfLines(text));
  ASSERT_EQ(headings.size(), 2u);
  EXPECT_EQ(headings[0].title, "Глава 1. " + std::string(71, 'x') + "ЖЖЖЖЖЖЖ");
}

}  // namespace
}  // namespace folian
