/*
 * Checks which lines HeadingFinder takes for headings, at what level and place, and what
 * FindTitleLines reads from the start of a text. The tests build small books out of repeated
 * prose, give them CRLF line ends and run them through Find, whole or in pieces, as the cuts must
 * not change the result. Helpers turn the headings into strings, so that a whole finding is
 * compared at once and a failure prints it. For text in a code page, Placed passes the finding
 * through HeadingPlaces along with the UTF-8 text before the comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Encodings.h"
#include "Headings.h"
#include "TestFiles.h"
#include "UnicodeTables.h"

namespace folian {
namespace {

// A paragraph of about `words` words.
std::string Prose(int words) {
  // Twelve words make a line of 60 characters ending in a full stop, which has nothing of a
  // heading. The closing "end." gets a line of its own when `words` is a multiple of 12, as 300
  // is, and otherwise ends the last line.
  std::string out;
  for (int i = 0; i < words; ++i) out += (i % 12 == 11) ? "word.\n" : "word ";
  return out + "end.\n";
}

// A `piece` of 0 gives the finder the whole text in one Add; another value cuts it every so many
// bytes, with no regard for lines or characters. `upper` stays null for UTF-8 text and is the
// page's table for text in a code page.
std::vector<Heading> Find(std::string_view joined, std::size_t piece = 0,
                          const std::array<char16_t, 128>* upper = nullptr) {
  HeadingFinder finder(upper);
  if (piece == 0) piece = joined.size() + 1;
  for (std::size_t at = 0; at < joined.size(); at += piece) finder.Add(joined.substr(at, piece));
  return finder.Finish();
}

// Headings found in text in a code page, placed in the same text in UTF-8 a page of
// `pageCharacters` at a time, as a run places them.
std::vector<Heading> Placed(std::vector<Heading> headings, std::string_view utf8, std::size_t pageCharacters) {
  // The headings come by value, so the caller's stay as found and can be placed again with other
  // page lengths. The copy given to `places` is the one returned, after the last page.
  HeadingPlaces places(headings);
  for (std::size_t at = 0; at < utf8.size();) {
    // A character is its first byte and the bytes 10xxxxxx after it: "Ж", D0 96, moves `end` by
    // two and `characters` by one. `pageCharacters` must be at least 1, or `at` would not move and
    // the outer loop would not end.
    std::size_t end = at, characters = 0;
    for (; end < utf8.size() && characters < pageCharacters; ++characters) {
      ++end;
      while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    }
    places.Page(utf8.substr(at, end - at), characters);
    at = end;
  }
  return headings;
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
    // Each part gets two chapters, numbered `n` and `n` with a 1 after it: 1 and 11, 2 and 21, 3
    // and 31. The numbers need not follow one another for the pattern to count.
    parts += "ЧАСТЬ " +
             std::string(i == 1   ? "ПЕРВАЯ"
                         : i == 2 ? "ВТОРАЯ"
                                  : "ТРЕТЬЯ") +
             "\n\nГлава " + n + ". Встреча\n\n" + prose + "Глава " + n + "1\n\n" + prose;
    // Both lines start with a heading's keyword and come back three times, so neither the keyword
    // nor the repetition is enough: the rest of the line must suit a heading too.
    inProse += "Глава семьи сказал, что книга первая лежит на столе.\nBook two of the series was\n" + prose;
  }
  once = "Глава 1\n\n" + prose + "\nIV\n\n" + prose;
  std::string longNumbers;
  for (const char* n : {"9999", "10000", "123456789012"})
    longNumbers += "Глава " + std::string(n) + "\n\n" + prose + "\n";
  // Where a title stands below its chapter line, the heading's text covers both lines and the
  // blank one between them, while its title joins the two with a space.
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
      {"numbers of any length",
       longNumbers,
       {"Глава 9999|1|Глава 9999", "Глава 10000|1|Глава 10000", "Глава 123456789012|1|Глава 123456789012"}},
      {"a pattern met once is none", once, {}},
      {"keywords in running text are none", inProse, {}},
  };
  for (const auto& c : cases) {
    const std::string joined = CrLfLines(c.text);
    // The second run cuts every 7 bytes, an odd number, so breaks can fall inside a two-byte
    // letter or between \r and \n, and the finder has to carry the halves over to the next Add.
    EXPECT_EQ(Shown(joined, Find(joined)), c.headings) << c.name;
    EXPECT_EQ(Shown(joined, Find(joined, 7)), c.headings) << c.name << ", given in pieces";
  }
}

// Each heading's title and level, and the first word of the text after it, as
// "title|level|word": a chapter's text or the next entry of a contents list.
std::vector<std::string> TitlesAndWhatFollows(std::string_view joined, const std::vector<Heading>& headings) {
  std::vector<std::string> shown;
  for (const Heading& h : headings) {
    // The word after a heading tells a chapter from its entry in a list: a chapter is followed by
    // "word" from Prose, the entry "Глава 1. Начало" by the "Глава" of the next entry.
    std::string_view after = joined.substr(h.offset + h.size);
    // With just blanks left, find_first_not_of gives npos; std::min makes that the size of the
    // rest, the most that remove_prefix may take.
    after.remove_prefix(std::min(after.size(), after.find_first_not_of(" \r\n")));
    shown.push_back(h.title + "|" + std::to_string(h.level) + "|" + std::string(after.substr(0, after.find(' '))));
  }
  return shown;
}

TEST(Headings, AContentsListIsNotTheChapters) {
  const std::string prose = Prose(300);
  std::string front = "Оглавление\n\n";
  for (const char* title : {"Глава 1. Начало", "Глава 2. Дорога", "Глава 3. Дом"}) front += std::string(title) + "\n";
  // This list comes after a preface and has blank lines between its entries, as chapter headings
  // have, so neither its place nor its spacing sets it apart.
  std::string english = "PREFACE\n\n" + prose + "\nCONTENTS\n\n";
  for (const char* n : {"I", "II", "III", "IV"}) english += "CHAPTER " + std::string(n) + ".\n\n";
  english += "\n";
  std::string chapters = "\n", englishChapters, listAtEnd, parts = "Содержание\n\n", partsText;
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    chapters += "Глава " + n + (i == 1 ? ". Начало" : i == 2 ? ". Дорога" : ". Дом") + "\n\n" + prose + "\n";
    listAtEnd += "Chapter " + n + "\n\n" + prose + "\n";
    parts += "Часть " + n + "\nГлава " + n + "\n";
    // No prose stands between a part and its chapter, just as none stands between entries of a
    // list, yet both are headings here.
    partsText += "Часть " + n + "\n\nГлава " + n + "\n\n" + prose + "\n";
  }
  for (const char* n : {"I", "II", "III", "IV"})
    englishChapters += "CHAPTER " + std::string(n) + ".\n\n" + prose + "\n";
  // PREFACE, CONTENTS and THE END stand in capitals once and are not expected. A prologue or an
  // epilogue met once is, at level 1: beside the parts where there are parts, and beside the
  // chapters otherwise.
  const struct {
    std::string_view name;
    std::string text;
    std::vector<std::string> headings;
  } cases[] = {
      {"a list at the front",
       front + chapters,
       {"Глава 1. Начало|1|word", "Глава 2. Дорога|1|word", "Глава 3. Дом|1|word"}},
      {"a list of parts and chapters",
       parts + "\n" + partsText,
       {"Часть 1|1|Глава", "Глава 1|2|word", "Часть 2|1|Глава", "Глава 2|2|word", "Часть 3|1|Глава", "Глава 3|2|word"}},
      {"CONTENTS after a preface, and THE END",
       english + englishChapters + "THE END\n",
       {"CHAPTER I.|1|word", "CHAPTER II.|1|word", "CHAPTER III.|1|word", "CHAPTER IV.|1|word"}},
      {"a list at the book's end",
       listAtEnd + "\nCONTENTS\n\nChapter 1\nChapter 2\nChapter 3\n",
       {"Chapter 1|1|word", "Chapter 2|1|word", "Chapter 3|1|word"}},
      {"a list followed by other text",
       "Глава 1\nГлава 2\nГлава 3\n\n" + prose + chapters,
       {"Глава 1. Начало|1|word", "Глава 2. Дорога|1|word", "Глава 3. Дом|1|word"}},
      {"a part and its chapter are no list",
       partsText,
       {"Часть 1|1|Глава", "Глава 1|2|word", "Часть 2|1|Глава", "Глава 2|2|word", "Часть 3|1|Глава", "Глава 3|2|word"}},
      {"an epilogue stands with the parts",
       "Пролог\n\n" + prose + partsText + "Эпилог\n\n" + prose,
       {"Пролог|1|word", "Часть 1|1|Глава", "Глава 1|2|word", "Часть 2|1|Глава", "Глава 2|2|word", "Часть 3|1|Глава",
        "Глава 3|2|word", "Эпилог|1|word"}},
      {"an epilogue stands with the chapters",
       chapters + "Эпилог\n\n" + prose,
       {"Глава 1. Начало|1|word", "Глава 2. Дорога|1|word", "Глава 3. Дом|1|word", "Эпилог|1|word"}},
  };
  for (const auto& c : cases) {
    const std::string joined = CrLfLines(c.text);
    EXPECT_EQ(TitlesAndWhatFollows(joined, Find(joined)), c.headings) << c.name;
    EXPECT_EQ(TitlesAndWhatFollows(joined, Find(joined, 7)), c.headings) << c.name << ", given in pieces";
  }
}

TEST(Headings, TheTitleAndAuthorFromTheFirstLines) {
  const std::string text = Prose(50);
  const struct {
    std::string_view name;
    std::string start;
    std::string title, author;
  } cases[] = {
      {"an author, then the title", "Лев Толстой\nХаджи-Мурат\n\n" + text, "Хаджи-Мурат", "Лев Толстой"},
      {"the title alone, after blank lines", "\n\n   Хаджи-Мурат  \n\n" + text, "Хаджи-Мурат", ""},
      {"a line with a full stop", "Лев Толстой\nОн шёл домой.\n\n" + text, "", ""},
      {"a long line", std::string(81, 'x') + "\n\n" + text, "", ""},
      {"three lines", "One\nTwo\nThree\n\n" + text, "", ""},
      {"a line of dialogue", "— Кто там\n\n" + text, "", ""},
      {"a heading met once", "ПРЕДИСЛОВИЕ\n\n" + text, "", ""},
      {"a numeral", "Лев Толстой\nIV\n\n" + text, "", ""},
      {"the text alone", "Хаджи-Мурат\n", "", ""},
      {"prose right away", text, "", ""},
  };
  for (const auto& c : cases) {
    const std::string joined = CrLfLines(c.start);
    const TitleLines lines = FindTitleLines(joined);
    EXPECT_EQ(lines.title, c.title) << c.name;
    EXPECT_EQ(lines.author, c.author) << c.name;
  }
  // Where the lines end, in bytes and in characters, for a heading among them to be told.
  const TitleLines lines = FindTitleLines(CrLfLines("Лев Толстой\nХаджи-Мурат\n\n" + text));
  // Both counts stop after the second line's \r\n, before the blank line. That is 11 + 2 + 11 + 2
  // = 26 characters, and 46 bytes, as 20 of them are two-byte letters.
  EXPECT_EQ(lines.endBytes, std::string("Лев Толстой\r\nХаджи-Мурат\r\n").size());
  EXPECT_EQ(lines.endCharacters, 26u);
}

TEST(Headings, AFloodOfCapitalsIsNoHeadingsAndIsNotHeld) {
  // A book of short lines in capitals, each standing alone: far more than chapters.
  HeadingFinder finder;
  std::size_t most = 0;
  for (int i = 0; i < 100000; ++i) {
    finder.Add(CrLfLines("НЕ ГЛАВА, А СТРОКА\n\n"));
    most = std::max(most, finder.Held());
  }
  // With 100,000 lines given, the count can stay this low just if candidates are dropped while the
  // text is still being read, which is why Held is asked after each Add.
  EXPECT_LE(most, 150u);
  EXPECT_EQ(finder.Finish().size(), 0u);
}

TEST(Headings, ManyChaptersInALongBookAreKept) {
  // 400 chapters of 2000 words: more than 150, as plausible as fewer.
  HeadingFinder finder;
  const std::string chapter = CrLfLines(Prose(2000));
  for (int i = 1; i <= 400; ++i) {
    // The heading and its text are separate Adds. With some 2,000 words to a heading, against four
    // in the flood of capitals, the number of headings alone must not get them dropped.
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
  // "Глава 1. " takes 14 bytes, the x's 71 and seven Ж another 14, 99 in all. An eighth would end
  // at byte 101, and it is left out whole rather than cut after its first byte.
  EXPECT_EQ(headings[0].title, "Глава 1. " + std::string(71, 'x') + "ЖЖЖЖЖЖЖ");
}

// Every field of each heading, to compare two findings whole.
std::vector<std::string> Fields(const std::vector<Heading>& headings) {
  // Written as offset+size, level and title: "0+12 1 Глава 1" for that line at the start of a
  // text.
  std::vector<std::string> fields;
  for (const Heading& h : headings)
    fields.push_back(std::to_string(h.offset) + "+" + std::to_string(h.size) + " " + std::to_string(h.level) + " " +
                     h.title);
  return fields;
}

TEST(Headings, TextInItsCodePageFindsWhatItsUtf8Finds) {
  // Lines of every kind the finder tells apart, in a mixed order: headings of each
  // pattern, titles, blank lines, capitals, dialogue, lines past the longest kept, and
  // letters and marks that take two and three bytes in UTF-8.
  const std::string_view kinds[] = {
      "Глава 7",
      "ГЛАВА ПЯТАЯ. Ёлка",
      "Часть вторая",
      "CHAPTER XII.",
      "ТИХИЙ ВЕЧЕР",
      "XIV",
      "",
      "   ",
      "— Кто там! — спросил он… «Никто».",
      "Книга лежала на столе, и Пётр смотрел на неё.",
      "Эпилог",
      "и пошёл домой, где его ждали; тишина — как всегда.",
      "Дом № 5 ‘на углу’ стоял пустой.",
      "Пролог",
      "В ДОРОГЕ",
  };
  // Fewer lines keep the patterns; more make them too frequent for chapters, so that
  // they are dropped midway by the words counted so far.
  for (const int lines : {1200, 6000}) {
    std::string text;
    unsigned seed = 12345;
    for (int i = 0; i < lines; ++i) {
      // The fixed seed, and unsigned arithmetic that wraps on overflow, repeat the same lines on
      // each run. The pick uses bits from 16 up, as the low bits of such a generator have short
      // periods.
      seed = seed * 1103515245 + 12345;
      // The two picks past the table make the long lines: one of 200 to 318 letters, and one that
      // starts as a heading does but has a word after 250 blanks.
      const unsigned pick = (seed >> 16) % (std::size(kinds) + 2);
      if (pick == std::size(kinds)) {
        for (unsigned k = 0; k < 100 + (seed >> 8) % 60; ++k) text += "жЖ";  // a long line, in two-byte letters
      } else if (pick == std::size(kinds) + 1) {
        text += "Глава " + std::to_string(i) + std::string(250, ' ') + "конец";
      } else {
        text += kinds[pick];
      }
      text += "\n";
    }
    text += "ПОСЛЕДНЯЯ СТРОКА";  // with no line end
    const std::string joined = CrLfLines(text);
    const std::string cp1251 = Decode(Encoding::UTF8, joined);
    // The lines hold no question mark of their own, so one here would come from the conversion,
    // for a character that the code page lacks.
    ASSERT_EQ(cp1251.find('?'), std::string::npos);
    const std::vector<std::string> expected = Fields(Find(joined));
    // Guards against comparing nothing with nothing. The longer text is exempt, as its patterns
    // may be dropped for being too frequent.
    if (lines == 1200) {
      ASSERT_GT(expected.size(), 10u);
    }
    // Read in pieces of any size, and placed in pages of any length.
    for (const std::size_t piece :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{241}, std::size_t{4096}}) {
      const std::vector<Heading> found = Find(cp1251, piece, &kWindows1251Upper);
      // The code page has one byte a character, so the size of `cp1251` is the number of
      // characters in the text, and the last length gives a single page.
      for (const std::size_t page : {std::size_t{1}, std::size_t{97}, cp1251.size()})
        EXPECT_EQ(Fields(Placed(found, joined, page)), expected)
            << lines << " lines in pieces of " << piece << ", pages of " << page;
    }
  }
}

}  // namespace
}  // namespace folian
