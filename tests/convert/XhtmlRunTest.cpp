// The run with XHTML pages: the same run as the WML pages', its files read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BookText.h"
#include "ConversionRun.h"
#include "Exceptions.h"
#include "Os.h"
#include "RecordingHost.h"
#include "TestFiles.h"
#include "Unicode.h"
#include "UnicodeTables.h"

namespace folian {
namespace {

using test::TempDir;
using namespace std::string_literals;

// Hears the run's language and steps; with `change`, it runs it once the pages are counted.
class Host final : public test::RecordingHost {
 public:
  Host(std::string book, std::string folder)
      : RecordingHost(std::move(book), std::move(folder), kLanguage | kProgress) {}
  // The base class records the call before `change` runs, so "Started" is already in `calls`. By
  // then the run has its page count and has not yet reported a written page, so a test can alter
  // the book between the count and the pages.
  void RunStarted(int pages) override {
    RecordingHost::RunStarted(pages);
    if (change) change();
  }

  // Left empty by most tests, in which case RunStarted skips it. It runs inside the run's own
  // call, so whatever it captures by reference must outlive RunConversion.
  std::function<void()> change;
};

// Gives the options the tests share; a test then changes the fields it is about. `format` holds a
// pointer to what XhtmlFormat returns, not a copy. No encoding, language or paragraph kind is set
// here, so unless a test fills them in, the run settles them from the book. The book name "peace"
// is what the page titles are checked for.
ConversionOptions Xhtml(std::size_t pageLength = PageLength, BreakRule rule = BreakRule::Exact) {
  ConversionOptions options;
  options.format = &XhtmlFormat();
  options.pageLength = pageLength;
  options.breakRule = rule;
  options.bookName = "peace";
  return options;
}

// Cuts out what stands between the title tags; 7 is the length of "<title>". The document must
// contain both tags, as nothing here handles a missing one.
std::string Title(const std::string& document) {
  const std::size_t from = document.find("<title>") + 7;
  return document.substr(from, document.find("</title>") - from);
}

TEST(XhtmlRun, WritesEveryPageInOrderThenTheContents) {
  // "Мир и война\n" in Windows-1251, eleven characters and a line end, four times.
  std::string book;
  // A line end counts as two characters in a page, CR and LF, although the file has a lone LF.
  // Each line is thus 11 + 2 = 13 characters and the book 52: pages of 13 make 4, pages of 10 make
  // 5.2 and so 6, and one page of 64 holds it whole. By words, pages of 10 end earlier and come to
  // 8. SIZE_MAX is there because a sum with the page length would wrap around.
  for (int i = 0; i < 4; ++i) book += "\xCC\xE8\xF0 \xE8 \xE2\xEE\xE9\xED\xE0\n";
  struct {
    BreakRule rule;
    std::size_t length;
    int pages;
  } cases[] = {
      {BreakRule::Exact, 64, 1}, {BreakRule::Exact, 13, 4},       {BreakRule::Exact, 10, 6},
      {BreakRule::Words, 10, 8}, {BreakRule::Exact, SIZE_MAX, 1}, {BreakRule::Words, SIZE_MAX, 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", book);
    // The folder "out" does not exist yet; the run has to make it. The encoding is left to the run
    // as well, and "Language ru" below comes out only if the text was read properly.
    Host host(dir / "book.txt", dir / "out");
    ASSERT_EQ(RunConversion(host, Xhtml(c.length, c.rule)), c.pages) << c.length;
    // `names` collects the files that should exist and `steps` the calls the host should hear. The
    // language comes first, then the number of pages, one call for each page in order, and the
    // end.
    std::vector<std::string> names{"index.html"}, steps{"Language ru", "Started " + std::to_string(c.pages)};
    for (int i = 0; i < c.pages; ++i) {
      const std::string name = "text" + std::to_string(i) + ".html";
      names.push_back(name);
      steps.push_back("Written " + std::to_string(i));
      // File names count from 0 and titles from 1, so text0.html of four pages is titled "peace
      // 1/4".
      EXPECT_EQ(Title(test::ReadBytes(dir / "out" + os::Separator() + name)),
                "peace " + std::to_string(i + 1) + "/" + std::to_string(c.pages));
    }
    steps.push_back("Finished " + std::to_string(c.pages));
    // The folder's list is compared as a whole and in order of name, so a missing file fails the
    // test and so does a stray one.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test::List(dir / "out"), names) << c.length;
    // The link to the last page stands for the list of pages: its number is one less than the
    // count.
    EXPECT_NE(test::ReadBytes(dir / "out" + os::Separator() + "index.html")
                  .find("<a href=\"text" + std::to_string(c.pages - 1) + ".html\">"),
              std::string::npos);
    // Comparing the whole sequence also checks the order: a page told twice, or told after the
    // end, would fail here.
    EXPECT_EQ(host.calls, steps);
  }
}

TEST(XhtmlRun, TextComesByTheBooksCodePage) {
  // "Ёж" in each code page: the page shows U+0401 U+0436 whichever it was.
  struct {
    // KOI8-R and KOI8-U have the same bytes for these two letters. The UTF-8 case starts with a
    // byte order mark, and since the search below wants the letters right after the paragraph's
    // tag, the mark must not reach the page.
    Encoding encoding;
    std::string bytes;
  } cases[] = {
      {Encoding::Windows1251, "\xA8\xE6"},
      {Encoding::CP866, "\xF0\xA6"},
      {Encoding::KOI8R, "\xB3\xD6"},
      {Encoding::KOI8U, "\xB3\xD6"},
      {Encoding::ISO88595, "\xA1\xD6"},
      {Encoding::MacCyrillic, "\xDD\xE6"},
      {Encoding::UTF8, "\xEF\xBB\xBF\xD0\x81\xD0\xB6"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", c.bytes);
    // Here the pages go into the folder of the book itself, not into one of their own.
    Host host(dir / "book.txt", dir.Path());
    ConversionOptions options = Xhtml();
    // The encoding is chosen by a callback that is handed a reader of the book. These callbacks
    // ignore the reader and answer from the case, which they capture by reference and which lives
    // until the run is over.
    options.encoding = [&](ByteReader&) { return c.encoding; };
    ASSERT_EQ(RunConversion(host, options), 1);
    const std::string page = test::ReadBytes(dir / "text0.html");
    EXPECT_NE(page.find("<p class=\"text\">\xD0\x81\xD0\xB6<br/>\n</p>"), std::string::npos)
        << EncodingName(c.encoding) << "\n"
        << page;
  }
}

TEST(XhtmlRun, ABookInACodePageHasThePagesOfTheSameBookInUtf8) {
  // Chapters, wrapped lines, letters of two bytes and marks of three in UTF-8, and line
  // ends that page breaks fall between the CR and the LF of.
  std::string utf8;
  for (int i = 1; i <= 3; ++i) {
    utf8 += "Глава " + std::to_string(i) + "\r\n\r\n";
    // The first line of each pair ends in CR LF and the second in a lone LF, so both forms meet in
    // one book.
    for (int k = 0; k < 12; ++k) utf8 += "Мир и война — «ёж» и…\r\nещё строка, что идёт далее\n";
    utf8 += "\r\n";
  }
  // The `s` suffix makes a std::string of the literal's full length. Without it the text would
  // stop at the zero byte here, and the run would have no chapter after it to ignore.
  utf8 += "The end.\0Глава 4\r\n\r\nnot read"s;  // a zero byte ends the text
  // The same book in one byte a character. If pages were counted in bytes anywhere, the two books
  // would break at different places and their files would differ.
  const std::string cp1251 = Decode(Encoding::UTF8, utf8);
  for (const BreakRule rule : {BreakRule::Exact, BreakRule::Words})
    for (const std::size_t length : {std::size_t{12}, std::size_t{13}, std::size_t{100}, std::size_t{4096}}) {
      // Lengths 12 and 13 move the breaks by a character a page, so that they fall at many
      // different places in the lines. The text has about 1,900 characters, so a page of 4096
      // holds all of it.
      TempDir dir;
      test::WriteBytes(dir / "1251.txt", cp1251);
      test::WriteBytes(dir / "utf8.txt", utf8);
      for (const std::string name : {"1251", "utf8"}) {
        Host host(dir / (name + ".txt"), dir / name);
        ConversionOptions options = Xhtml(length, rule);
        // The callback captures `name` by reference and is called within this turn of the loop,
        // while `name` is still alive.
        options.encoding = [&](ByteReader&) { return name == "1251" ? Encoding::Windows1251 : Encoding::UTF8; };
        RunConversion(host, options);
      }
      const std::vector<std::string> names = test::List(dir / "utf8");
      // Stops the test here if the lists differ, since the loop below reads the same names from
      // both folders.
      ASSERT_EQ(test::List(dir / "1251"), names);
      for (const std::string& name : names)
        EXPECT_EQ(test::ReadBytes(dir / "1251" + os::Separator() + name),
                  test::ReadBytes(dir / "utf8" + os::Separator() + name))
            << name << " of pages of " << length << (rule == BreakRule::Words ? " by words" : "");
    }
  // So in every code page: the book in it, "?" for what it lacks, and the same in UTF-8.
  for (const Encoding encoding : AllEncodings()) {
    const UpperHalfTable* table = encoding.Row().upper;
    // Encodings without a table for their upper half cannot be filled byte by byte, so they are
    // left out of this part.
    if (!table) continue;
    std::string inCodePage, sameInUtf8;
    for (std::size_t at = 0; at < cp1251.size(); ++at) {
      // Each Windows-1251 byte becomes its character, then the byte for it in the code page at
      // hand. "М" is 0xCC, which is U+041C, and in CP866 that is 0x8C; entry 0x0C of that table
      // gives U+041C back for the UTF-8 copy. ByteOf answers with a negative number where the code
      // page lacks the character, and then both copies get "?", which keeps them the same text.
      const auto b = static_cast<unsigned char>(cp1251[at]);
      const int byte = ByteOf(*table, b < 0x80 ? char32_t{b} : kWindows1251Upper[b - 0x80]);
      inCodePage += static_cast<char>(byte >= 0 ? byte : '?');
      AppendUtf8(sameInUtf8, byte < 0 ? U'?' : byte < 0x80 ? char32_t(byte) : (*table)[byte - 0x80]);
    }
    for (const BreakRule rule : {BreakRule::Exact, BreakRule::Words}) {
      TempDir dir;
      test::WriteBytes(dir / "book.txt", inCodePage);
      test::WriteBytes(dir / "utf8.txt", sameInUtf8);
      for (const std::string name : {"book", "utf8"}) {
        Host host(dir / (name + ".txt"), dir / name);
        // One odd length is enough here, as the lengths were tried above; what varies now is the
        // code page.
        ConversionOptions options = Xhtml(13, rule);
        options.encoding = [&](ByteReader&) { return name == "book" ? encoding : Encoding::UTF8; };
        RunConversion(host, options);
      }
      const std::vector<std::string> names = test::List(dir / "utf8");
      ASSERT_EQ(test::List(dir / "book"), names) << EncodingName(encoding);
      for (const std::string& name : names)
        EXPECT_EQ(test::ReadBytes(dir / "book" + os::Separator() + name),
                  test::ReadBytes(dir / "utf8" + os::Separator() + name))
            << EncodingName(encoding) << ": " << name << (rule == BreakRule::Words ? " by words" : "");
    }
  }
}

TEST(XhtmlRun, AnEmptyBookGetsOnlyItsContents) {
  // The second book is given with its length, as a literal alone would end at its first byte. That
  // zero byte ends the text before it starts, so its "text" must not be read.
  for (const std::string& book : {std::string(""), std::string("\0text", 5)}) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", book);
    Host host(dir / "book.txt", dir / "out");
    // With no text there is no page, and the run answers 0 instead of failing. It still writes the
    // contents, which say that the book is empty.
    ASSERT_EQ(RunConversion(host, Xhtml()), 0);
    EXPECT_EQ(test::List(dir / "out"), std::vector<std::string>{"index.html"});
    EXPECT_NE(test::ReadBytes(dir / "out" + os::Separator() + "index.html").find("The book is empty."),
              std::string::npos);
    // "und" is the standard tag for an undetermined language. The start and the end are still
    // told, with a count of 0.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Language und", "Started 0", "Finished 0"}));
  }
}

TEST(XhtmlRun, ABookThatEndsWithItsEndWordOnAPageOfItsOwnGetsNoOther) {
  // The book is 23 characters with both line ends. Pages of 1000 hold it in one, which ends in
  // "Конец". Pages of 16 leave "Конец" alone on the second. With 17 the first page takes the "К"
  // as well, the second starts at "онец", and that is no end word, so the page gets an end mark of
  // its own.
  const std::string book = "Он ушёл домой.\nКонец\n";  // its first line and its CR LF: 16 characters
  const struct {
    std::size_t pageLength;
    std::size_t ends;  // the end marks of the last page
  } cases[] = {{1000, 0}, {16, 0}, {17, 1}};
  for (const auto& c : cases) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", book);
    Host host(dir / "book.txt", dir / "out");
    ConversionOptions options = Xhtml(c.pageLength);
    options.encoding = [](ByteReader&) { return Encoding::UTF8; };
    const int pages = RunConversion(host, options);
    ASSERT_EQ(pages, c.pageLength == 1000 ? 1 : 2);
    const std::string last =
        test::ReadBytes(dir / "out" + os::Separator() + "text" + std::to_string(pages - 1) + ".html");
    std::size_t ends = 0;
    // Counts the marks instead of looking for one, so that a mark written twice would show. Each
    // search starts one past the last find, or it would find the same place again.
    for (std::size_t at = last.find("class=\"end\""); at != std::string::npos; at = last.find("class=\"end\"", at + 1))
      ++ends;
    EXPECT_EQ(ends, c.ends) << "pages of " << c.pageLength << ":\n" << last;
  }
}

TEST(XhtmlRun, TheLanguageIsToldFromTheStartOfTheBookUnlessItIsGiven) {
  // Ukrainian for its first 32 KiB, then Russian four times as long: the start decides.
  const std::string ukrainian =
      "Осінь прийшла до нашого села тихо, як стара знайома. Їхні голоси лунали вздовж вулиці.\n";
  // Both languages share most of their letters and words are alike, so the test depends on how
  // much of the book is looked at: judged as a whole, it would be mainly Russian.
  const std::string russian = "Осень пришла в нашу деревню тихо, как старая знакомая. Мы слушали молча.\n";
  std::string book;
  while (book.size() < 32 * 1024) book += ukrainian;
  while (book.size() < 160 * 1024) book += russian;
  // The first case gives no language and leaves the choice to the run. The other two must win over
  // the Ukrainian text, and a tag with a region is passed on as it is.
  for (const std::string given : {"", "be", "en-GB"}) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", book);
    Host host(dir / "book.txt", dir / "out");
    ConversionOptions options = Xhtml(8192);
    options.encoding = [](ByteReader&) { return Encoding::UTF8; };
    options.language = given;
    const int pages = RunConversion(host, options);
    // Even at two bytes for each character 160 KiB would be 81,920 characters, exactly ten pages
    // of 8192. The spaces and signs take one byte, so there are more characters and an eleventh
    // page.
    ASSERT_GT(pages, 10);
    const std::string language = given.empty() ? "uk" : given;
    EXPECT_EQ(host.calls.front(), "Language " + language);
    EXPECT_EQ(host.calls[1], "Started " + std::to_string(pages));
    for (const std::string& name :
         {std::string("index.html"), std::string("text0.html"), "text" + std::to_string(pages - 1) + ".html"}) {
      // The language stands twice on the root element, as `lang` and as `xml:lang`. The contents,
      // the first page and the last are checked, so a language that changed on the way through the
      // book would show.
      EXPECT_NE(test::ReadBytes(dir / "out" + os::Separator() + name)
                    .find("<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"" + language + "\" xml:lang=\"" +
                          language + "\">"),
                std::string::npos)
          << name << " " << language;
    }
    // The link back to the contents is worded in the book's language too; "en-GB" gets the English
    // word in spite of its region.
    const std::string contents = given == "be" ? "Змест" : given.empty() ? "Зміст" : "Contents";
    EXPECT_NE(test::ReadBytes(dir / "out" + os::Separator() + "text1.html").find("rel=\"contents\">" + contents + "<"),
              std::string::npos)
        << language;
  }
}

TEST(XhtmlRun, TheContentsLeadBackToTheListOfBooksWhereThereIsOne) {
  for (const std::string list : {"", "../index.html"}) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", "text");
    Host host(dir / "book.txt", dir / "out");
    ConversionOptions options = Xhtml();
    options.bookList = list;
    ASSERT_EQ(RunConversion(host, options), 1);
    const std::string contents = test::ReadBytes(dir / "out" + os::Separator() + "index.html");
    // Compares two truths, so one line checks that the link is there when a list is given and
    // absent when none is.
    EXPECT_EQ(contents.find("<a href=\"../index.html\">") != std::string::npos, !list.empty()) << contents;
    // The pages themselves do not link to the list of books in either case; the way there leads
    // through the contents.
    EXPECT_EQ(test::ReadBytes(dir / "out" + os::Separator() + "text0.html").find("../index.html"), std::string::npos);
  }
}

TEST(XhtmlRun, ChaptersAreHeadingsThatTheContentsLinkTo) {
  const std::string book = test::ReadBytes(FOLIAN_TEST_BOOKS "/russian-wrapped.txt");
  // `told` is the kind of paragraphs the host must hear of. Left to itself the run finds this
  // book's lines wrapped; a kind that is chosen is reported as chosen. The chapters have to be
  // found either way.
  const struct {
    ParagraphChoice choice;
    BreakRule rule;
    ParagraphKind told;
  } cases[] = {
      {ParagraphChoice::Auto, BreakRule::Words, ParagraphKind::Wrapped},
      {ParagraphChoice::Auto, BreakRule::Exact, ParagraphKind::Wrapped},
      {ParagraphChoice::Lines, BreakRule::Exact, ParagraphKind::Lines},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", book);
    Host host(dir / "book.txt", dir / "out");
    ConversionOptions options = Xhtml(300, c.rule);
    options.paragraphs = c.choice;
    options.encoding = [](ByteReader&) { return Encoding::UTF8; };
    const int pages = RunConversion(host, options);
    EXPECT_GT(pages, 3);
    EXPECT_EQ(host.paragraphs, c.told);
    const std::string contents = test::ReadBytes(dir / "out" + os::Separator() + "index.html");
    // Each chapter's entry leads to the page where it starts, to its heading there.
    const std::string_view titles[] = {"Глава 1. Переправа", "Глава 2. Новая школа", "Глава 3. Ледоход"};
    // `at` moves forward from entry to entry and is never set back, so the chapters must be listed
    // in the order of the book.
    std::size_t at = 0;
    for (std::size_t k = 0; k < std::size(titles); ++k) {
      // The closing quote belongs to the search: without it "#h1" would also match "#h10".
      const std::string id = "#h" + std::to_string(k) + "\"";
      at = contents.find(id, at);
      ASSERT_NE(at, std::string::npos) << contents;
      // The link reads textN.html#hK. Searching backwards from the "#" finds where the file name
      // starts, and what lies between is the page to open.
      const std::size_t page = contents.rfind("text", at);
      const std::string file = contents.substr(page, at - page);
      const std::string document = test::ReadBytes(dir / "out" + os::Separator() + file);
      // Chapters are numbered through the whole book, not anew on each page, so the number in the
      // link is also the id of the heading it leads to.
      EXPECT_NE(document.find("<h2 id=\"h" + std::to_string(k) + "\">" + std::string(titles[k]) + "</h2>"),
                std::string::npos)
          << file;
      EXPECT_NE(contents.find(std::string(titles[k]) + "</a></li>", at), std::string::npos) << contents;
    }
    // A fourth entry would mean that some other line was taken for a chapter.
    EXPECT_EQ(contents.find("#h3"), std::string::npos);
  }
}

TEST(XhtmlRun, AFictionBooksStructureShowsOnItsPages) {
  // Each entry of `shown` must stand on the page character for character, line ends and nesting
  // included. A reference and its note are tied by one number: the reference has the id ref0 and
  // leads to n0, and the arrow in the note leads back to ref0. A plain inner link, such as the one
  // to n2, gets an id of its own kind but no note.
  const struct {
    const char* book;
    std::vector<std::string_view> shown;
  } cases[] = {
      {"structure.fb2",
       {"<blockquote class=\"epigraph\">\n<p><span id=\"n2\"></span>Ещё в полях белеет снег,</p>\n"
        "<p class=\"author\">Ф. Тютчев</p>\n</blockquote>\n",
        "<p>Он писал <em>быстро</em> и <strong>без помарок</strong>, как <strong>в <em>лучшие</em> годы</strong>.</p>",
        "<div class=\"poem\">\n<div class=\"title\">\n<p>Зимний вечер</p>\n</div>\n<div class=\"stanza\">\n<p "
        "class=\"v\">Буря мглою небо кроет,</p>",
        "<p class=\"author\">А. С. Пушкин</p>\n<p class=\"date\">1825</p>\n</div>\n<blockquote "
        "class=\"cite\">\n<p>Поэзия — это <em>всё</em>.</p>",
        "<p class=\"subtitle\">* * *</p>",
        "Михайловском<a href=\"text0.html#n0\" class=\"noteref\" id=\"ref0\">[1]</a>;",
        "<a href=\"https://ru.wikisource.org/wiki/Зимний_вечер?a=1&amp;b=2\">на Викитеке</a>, а этот и тот адреса",
        "H<sub>2</sub>O, E = mc<sup>2</sup>, <s>зачёркнуто</s>, <code>x &lt; y</code>; к началу: <a "
        "href=\"text0.html#n2\" id=\"ref2\">«Зимний вечер»</a>.",
        "<aside class=\"note\" id=\"n0\">\n<div class=\"title\">\n<p><a class=\"back\" href=\"text0.html#ref0\">↑</a> "
        "1</p>\n</div>\n"
        "<p>Село в Псковской губернии, где поэт жил <em>в ссылке</em>.</p>\n</aside>",
        "blockquote.epigraph{"}},
      {"table.fb2",
       {"<table>\n<tbody>\n<tr>\n<th>Год</th>\n<th>Цена</th>\n</tr>\n<tr>\n<td>1820</td>\n<td>2 "
        "<em>копейки</em></td>\n</tr>\n<tr>\n<td>1830</td>\n<td></td>\n</tr>\n</tbody>\n</table>\n"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Host host(FOLIAN_TEST_BOOKS "/fb2/" + std::string(c.book), dir / "out");
    // The whole book has to fit on one page, as the fragments are looked for on text0.html alone.
    ASSERT_EQ(RunConversion(host, Xhtml(PageLength, BreakRule::Words)), 1) << c.book;
    const std::string page = test::ReadBytes(dir / "out" + os::Separator() + "text0.html");
    for (const std::string_view shown : c.shown) EXPECT_NE(page.find(shown), std::string::npos) << shown << page;
    // The word may not appear anywhere on the page, so a link with such an address cannot have
    // been carried over.
    EXPECT_EQ(page.find("javascript"), std::string::npos);
  }
}

TEST(XhtmlRun, ABookWithItsOwnTitleAndContentsListsEachChapterOnce) {
  const std::string_view titles[] = {"Глава 1. Переправа", "Глава 2. Новая школа", "Глава 3. Ледоход"};
  // Puts an author, a title and a printed list of chapters in front of the book. Each chapter's
  // title then occurs twice, once in the list and once above its text, and only the second may
  // count as a chapter.
  std::string book = "Иван Петров\nРека\n\nОглавление\n\n";
  for (const std::string_view title : titles) book += std::string(title) + "\n";
  book += "\n" + test::ReadBytes(FOLIAN_TEST_BOOKS "/russian-wrapped.txt");
  TempDir dir;
  test::WriteBytes(dir / "book.txt", book);
  Host host(dir / "book.txt", dir / "out");
  ConversionOptions options = Xhtml(300, BreakRule::Words);
  options.encoding = [](ByteReader&) { return Encoding::UTF8; };
  RunConversion(host, options);
  const std::string contents = test::ReadBytes(dir / "out" + os::Separator() + "index.html");
  EXPECT_NE(contents.find("<title>Река</title>"), std::string::npos) << contents;
  EXPECT_NE(contents.find("<h1>Река</h1>\n<p class=\"authors\">Иван Петров</p>"), std::string::npos) << contents;
  for (const std::string_view title : titles) {
    // The end of the link belongs to the search, so that the title counts only where it closes an
    // entry.
    const std::string entry = std::string(title) + "</a></li>";
    const std::size_t at = contents.find(entry);
    EXPECT_NE(at, std::string::npos) << title;
    EXPECT_EQ(contents.find(entry, at + 1), std::string::npos) << title << " listed twice";
  }
  // Three chapters are numbered h0 to h2, so an h3 would be a line of the printed list taken for a
  // heading.
  EXPECT_EQ(contents.find("#h3"), std::string::npos) << contents;
  // The list stands as text on the first page, which the book's title heads.
  const std::string first = test::ReadBytes(dir / "out" + os::Separator() + "text0.html");
  // The two escaped bytes are a middle dot in UTF-8, which stands between the book's title and the
  // rest of the heading.
  EXPECT_NE(first.find("<h1 class=\"page\">Река \xC2\xB7 "), std::string::npos);
  // The line break after the title shows that it stands there as an ordinary line and not as a
  // heading.
  EXPECT_NE(first.find("Глава 2. Новая школа<br/>"), std::string::npos) << first;
}

TEST(XhtmlRun, MalformedUtf8StopsTheRunBeforeAnythingIsWritten) {
  TempDir dir;
  // 30,000 letters and CR LF make 30,002 bytes, so the bad pair starts at offset 30002, counted
  // from 0. The byte 0xC0 can start no character in well-formed UTF-8. With pages of 64 it lies
  // hundreds of pages into the book, so a run that wrote pages while it checked would leave files
  // behind.
  test::WriteBytes(dir / "book.txt", std::string(30000, 'a') + "\r\n\xC0\xAF");
  Host host(dir / "book.txt", dir / "out");
  ConversionOptions options = Xhtml(64);
  options.encoding = [](ByteReader&) { return Encoding::UTF8; };
  try {
    RunConversion(host, options);
    FAIL() << "no failure";
  } catch (const EMalformedUTF8& e) {
    EXPECT_EQ(e.Offset(), 30002u);
  }
  // The run reads the book through before it makes the folder or tells the host anything, so a bad
  // book leaves no trace.
  EXPECT_FALSE(test::Exists(dir / "out"));
  EXPECT_TRUE(host.calls.empty());
}

TEST(XhtmlRun, AFailedWriteEndsTheRunWithoutContents) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", std::string(1000, 'x'));
  test::MakeFolder(dir / "out");
  // A folder cannot be opened as a file, so creating the fourth of the ten pages fails. The list
  // below therefore holds three written pages and this folder. The contents come after the pages,
  // so the failure leaves none.
  test::MakeFolder(dir / "out" + os::Separator() + "text3.html");  // in the way of the fourth page
  Host host(dir / "book.txt", dir / "out");
  EXPECT_THROW(RunConversion(host, Xhtml(100)), EFCreateError);
  EXPECT_EQ(test::List(dir / "out"),
            (std::vector<std::string>{"text0.html", "text1.html", "text2.html", "text3.html"}));
}

#ifndef _WIN32  // Windows keeps others from writing a book while it is read
TEST(XhtmlRun, ABookThatEndsEarlierWhenReadAgainFails) {
  // A zero byte written into the book between the count and the pages: the run stops
  // at the first page it would leave empty, in both break rules, and writes no contents.
  for (const BreakRule rule : {BreakRule::Exact, BreakRule::Words}) {
    TempDir dir;
    // The book has to have many pages before its middle: 2 MiB of it at 65,536 characters a page
    // is around 32.
    std::string book;
    while (book.size() < (4u << 20)) book += "word " + std::to_string(book.size()) + "\n";
    test::WriteBytes(dir / "book.txt", book);
    Host host(dir / "book.txt", dir / "out");
    host.change = [&] {
      // Changes a copy, because `book` is still needed below to work out how many pages there
      // should be. The length stays the same, so the size of the file gives no sign of the change.
      std::string changed = book;
      changed[book.size() / 2] = '\0';
      test::WriteBytes(dir / "book.txt", changed);
    };
    const ConversionOptions options = Xhtml(1 << 16, rule);
    try {
      RunConversion(host, options);
      ADD_FAILURE() << "no failure";
    } catch (const EBookChanged& e) {
      // The `/` that joins the path binds tighter than `+`, so the message is put together around
      // the full path of the book.
      EXPECT_EQ(e.Message(), "The book " + dir / "book.txt" + " changed while it was read");
    }
    // The pages up to the zero byte; not the first one it leaves empty, nor the contents.
    const std::vector<std::string> names = test::List(dir / "out");
    // Rounds up: a text of 65,536 characters gives one page and one of 65,537 gives two. The text
    // is measured after JoinLines, since that is the form the pages are cut from, not the bytes of
    // the file.
    EXPECT_EQ(names.size(),
              (JoinLines(std::string_view(book).substr(0, book.size() / 2)).size() - 1) / options.pageLength + 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "index.html"), 0);
  }
}
#endif

TEST(XhtmlRun, APageLengthOfZeroIsRefused) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", "text");
  Host host(dir / "book.txt", dir / "out");
  try {
    // Pages of no characters would never get through the text, so the run has to refuse the length
    // instead of starting to count. The message is compared because the caught type covers other
    // failures too.
    RunConversion(host, Xhtml(0));
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The page length must be at least 1");
  }
}

}  // namespace
}  // namespace folian
