#include "TextBookReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PageFormat.h"
#include "TestFiles.h"

namespace folian {
namespace {

struct Read {
  BookCount count;
  std::vector<std::string> pages;
  std::vector<Heading> headings;
  std::string language, said;
  std::string name;  // as the pages show it
  std::vector<std::string> authors;
  std::uint64_t cut = 0;  // where the pages so far end
};

// The book `bytes` read as a run reads it: counted, then cut into its pages' texts.
Read ReadBook(const std::string& bytes, const PageFormat& format, std::size_t pageLength, BreakRule rule) {
  test::TempDir dir;
  test::WriteBytes(dir / "book.txt", bytes);
  ReadingOptions options;
  options.format = &format;
  options.pageLength = pageLength;
  options.breakRule = rule;
  options.bookName = "book";
  const std::unique_ptr<BookReader> reader = MakePlainTextReader(
      std::make_unique<os::InputFile>(dir / "book.txt", os::InputFile::Source::Path, os::EndsAtZeroByte()), options);
  Read read;
  struct Host final : ReadingHost {
    Read& read;
    explicit Host(Read& r) : read(r) {}
    void BookEndsAtZeroByte(std::uint64_t offset, std::optional<std::uint64_t>) override {
      read.said += "zero at " + std::to_string(offset) + ";";
    }
    void BookLanguage(std::string_view language) override { read.language = language; }
    void BookParagraphs(const ParagraphStyle&) override { read.said += "paragraphs;"; }
    void BookTitle(std::string_view title, std::string_view author) override {
      read.said += "title " + std::string(title) + " by " + std::string(author) + ";";
    }
  } host(read);
  read.count = reader->Count(host);
  const std::unique_ptr<PageTexts> texts = reader->Pages();
  for (int i = 0; i <= read.count.pages; ++i) {
    const PageText page = texts->Next();
    read.pages.emplace_back(page.text);
    // Each heading comes with the page it starts on.
    for (const Heading& heading : page.headings) {
      EXPECT_GE(heading.offset, read.cut) << heading.title;
      EXPECT_LT(heading.offset, read.cut + page.text.size()) << heading.title;
      read.headings.push_back(heading);
    }
    read.cut += page.text.size();
  }
  EXPECT_EQ(read.headings.size(), reader->Info().headingCount);
  read.name = reader->Info().name;
  read.authors.assign(reader->Info().authors.begin(), reader->Info().authors.end());
  reader->Close();
  return read;
}

TEST(PlainTextReader, PagesAreTheJoinedTextCutAsTheFormatAndRuleSay) {
  using namespace std::string_literals;
  // "Глава 1" and "Глава 2" in Windows-1251, lines ended by LF alone, a zero byte at the end.
  const std::string book = "\xC3\xEB\xE0\xE2\xE0 1\nab cd ef\n\n\xC3\xEB\xE0\xE2\xE0 2\ngh ij"s + '\0' + "after";
  // The text the pages are cut from: every line ended by CR LF, the last too, up to the zero byte.
  const std::string joined = "\xC3\xEB\xE0\xE2\xE0 1\r\nab cd ef\r\n\r\n\xC3\xEB\xE0\xE2\xE0 2\r\ngh ij\r\n";
  const struct {
    const PageFormat* format;
    BreakRule rule;
    std::vector<std::string> pages;  // the last one empty: past the end
  } cases[] = {
      {&WmlFormat(), BreakRule::Exact, {joined.substr(0, 16), joined.substr(16, 16), joined.substr(32), ""}},
      // After the last blank or line end within 16 bytes.
      {&WmlFormat(), BreakRule::Words, {joined.substr(0, 15), joined.substr(15, 15), joined.substr(30), ""}},
      // In UTF-8, 17 characters a page.
      {&XhtmlFormat(), BreakRule::Exact, {"Глава 1\r\nab cd ef", "\r\n\r\nГлава 2\r\ngh i", "j\r\n", ""}},
  };
  for (const auto& c : cases) {
    const Read read = ReadBook(book, *c.format, c.format == &XhtmlFormat() ? 17 : 16, c.rule);
    EXPECT_EQ(read.count.pages + 1, static_cast<int>(c.pages.size())) << c.format->Name();
    EXPECT_EQ(read.pages, c.pages) << c.format->Name();
    EXPECT_NE(read.said.find("zero at 31;"), std::string::npos) << read.said;
    // Only a format that shows the book's structure has it found and its paragraphs told.
    const bool xhtml = c.format == &XhtmlFormat();
    EXPECT_EQ(read.said.find("paragraphs;") != std::string::npos, xhtml) << read.said;
    EXPECT_EQ(read.language.empty(), !xhtml);
    ASSERT_EQ(read.headings.size(), xhtml ? 2u : 0u);
    if (xhtml) {
      // Placed in the UTF-8 of the pages as they were cut: the second at its line's start
      // on page 2, in bytes of the whole text.
      EXPECT_EQ(read.headings[0].title, "Глава 1. ab cd ef") << "the short line after it is its title";
      EXPECT_EQ(read.headings[1].offset, std::string("Глава 1\r\nab cd ef\r\n\r\n").size());
    }
  }
}

TEST(PlainTextReader, TheFirstLinesGiveTheBookItsTitleWhereTheFormatShowsIt) {
  using namespace std::string_literals;
  // In Windows-1251: "Лев Толстой", "Хаджи-Мурат", "Глава".
  const std::string author = "\xCB\xE5\xE2 \xD2\xEE\xEB\xF1\xF2\xEE\xE9",
                    title = "\xD5\xE0\xE4\xE6\xE8-\xCC\xF3\xF0\xE0\xF2";
  std::string chapters;
  for (const char* n : {"1", "2"})
    chapters += "\xC3\xEB\xE0\xE2\xE0 "s + n + "\n\n" + std::string(40, 'a') + " b c.\n\n";
  const struct {
    std::string book;
    const PageFormat* format;
    BreakRule rule;
    std::string name, said;
  } cases[] = {
      // Found in the book's code page, and in its UTF-8 between words.
      {author + "\n" + title + "\n\n" + chapters, &XhtmlFormat(), BreakRule::Exact, "Хаджи-Мурат",
       "title Хаджи-Мурат by Лев Толстой;"},
      {author + "\n" + title + "\n\n" + chapters, &XhtmlFormat(), BreakRule::Words, "Хаджи-Мурат",
       "title Хаджи-Мурат by Лев Толстой;"},
      {title + "\n\n" + chapters, &EpubFormat(), BreakRule::Words, "Хаджи-Мурат", "title Хаджи-Мурат by ;"},
      // A heading right away is no title, whatever its unit.
      {chapters, &XhtmlFormat(), BreakRule::Exact, "book", ""},
      {chapters, &XhtmlFormat(), BreakRule::Words, "book", ""},
      // WML pages show the book's file name alone.
      {author + "\n" + title + "\n\n" + chapters, &WmlFormat(), BreakRule::Exact, "book", ""},
  };
  for (const auto& c : cases) {
    const Read read = ReadBook(c.book, *c.format, 64, c.rule);
    EXPECT_EQ(read.name, c.name) << c.format->Name();
    const std::size_t said = read.said.find("title");
    EXPECT_EQ(said == std::string::npos ? "" : read.said.substr(said, read.said.find(';', said) + 1 - said), c.said);
    EXPECT_EQ(read.authors, c.said.find(" by ;") != std::string::npos || c.said.empty()
                                ? std::vector<std::string>{}
                                : std::vector<std::string>{"Лев Толстой"});
    EXPECT_EQ(read.headings.size(), c.format == &WmlFormat() ? 0u : 2u);
  }
}

}  // namespace
}  // namespace folian
