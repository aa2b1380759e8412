/*
 * Builds whole documents through BuildXhtmlPage, BuildContentsPage and BuildBatchIndex and
 * compares exact pieces of their markup with expected text. Page makes one page of a book from
 * zero-based page number, total, text and language, while Between, Count, Navigation and HeadLinks
 * cut out or count the parts that the tests compare. Tests share no state, so they can run in any
 * order. Because the checks match literal markup, down to line breaks and the order of attributes,
 * a change in layout has to be made here too. FirstWords, which shortens a text to its opening
 * words, is tested directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XhtmlPage.h"

namespace folian {
namespace {

// Gives `text` as page `number`, counted from zero, of a book of `total` pages, with an empty link
// to a list of books. The language is "ru" unless a test names another, so tests that don't care
// about it expect Russian words.
std::string Page(std::string_view name, int number, int total, std::string_view text,
                 std::string_view language = "ru") {
  // The string starts out filled so that the builder has to replace what it holds. If it appended
  // instead, the starts_with check in the first test would fail.
  std::string out = "left over from the page before";
  BuildXhtmlPage(out, BookInfo{name, language, "", total}, number, text);
  return out;
}

// What stands between `open` and the next `close` in `document`.
std::string Between(std::string_view document, std::string_view open, std::string_view close) {
  // The first `open` in the document is taken. To reach a later one, callers pass a view that
  // begins further on.
  const std::size_t start = document.find(open);
  // A missing opening comes back as visible text instead of an empty string, so it can't pass for
  // an empty element and the failure message names what was sought.
  if (start == std::string_view::npos) return "<missing " + std::string(open) + ">";
  const std::size_t from = start + open.size();
  // The search for `close` starts after `open`, which matters when `open` itself ends in a quote
  // and `close` is a quote. If `close` never comes, the length is cut to what remains and the rest
  // of the document is returned.
  return std::string(document.substr(from, document.find(close, from) - from));
}

// Counts by plain text, not by element: "<h1" finds both "<h1>" and "<h1 class=...>", while
// "<main>" finds only the tag without attributes.
std::size_t Count(std::string_view document, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = document.find(part); at != std::string_view::npos; at = document.find(part, at + 1)) ++count;
  return count;
}

// The links of a document's first navigation line, as "rel href" in order.
std::vector<std::string> Navigation(std::string_view document) {
  // Without a navigation line, Between returns its "<missing ...>" text, which holds no link, and
  // the list comes out empty.
  const std::string nav = Between(document, "<p class=\"nav\">", "</p>");
  std::vector<std::string> links;
  for (std::size_t at = nav.find("<a href=\""); at != std::string::npos; at = nav.find("<a href=\"", at + 1)) {
    // Both lookups begin at this link, so href and rel are read from the same place whatever their
    // order. Each link in the line is expected to have a rel, or the search would run on into the
    // next link.
    const std::string href = Between(std::string_view(nav).substr(at), "href=\"", "\"");
    links.push_back(Between(std::string_view(nav).substr(at), "rel=\"", "\"") + " " + href);
  }
  return links;
}

// The links of a document's head, as "rel href" in order.
std::vector<std::string> HeadLinks(std::string_view document) {
  const std::string head = Between(document, "<head>", "</head>");
  std::vector<std::string> links;
  // The blank after "<link" keeps the match to the element's name followed by attributes.
  for (std::size_t at = head.find("<link "); at != std::string::npos; at = head.find("<link ", at + 1)) {
    // The view points into `head`, a local copy that outlives the loop.
    const std::string_view link = std::string_view(head).substr(at);
    links.push_back(Between(link, "rel=\"", "\"") + " " + Between(link, "href=\"", "\""));
  }
  return links;
}

// Polyglot HTML: no XML declaration, which HTML does not know; UTF-8 is XML's default.
constexpr std::string_view kStart = "<!DOCTYPE html>\n";

// The same frame is required of pages, contents and batch index alike. An empty language becomes
// "und" on a page, a language is escaped like any attribute value, and the index takes its
// language from its books, or "en" when there are none.
TEST(XhtmlPage, EveryDocumentIsPolyglotHtmlInUtf8MarkedWithItsLanguage) {
  const std::vector<std::string> words = {"words"};
  const std::vector<BatchBook> books = {{"book", "book", 1, "be"}};
  const struct {
    std::string document;
    std::string_view language;
  } cases[] = {
      {Page("book", 0, 1, "text\r\n"), "ru"},
      {Page("book", 0, 1, "text\r\n", "en-GB"), "en-GB"},
      {Page("book", 0, 1, "text\r\n", ""), "und"},
      {Page("book", 0, 1, "text\r\n", "a\"b<"), "a&quot;b&lt;"},
      {BuildContentsPage(BookInfo{"book", "uk", "", 0}, words), "uk"},
      {BuildBatchIndex(books), "be"},
      {BuildBatchIndex({}), "en"},
  };
  for (const auto& c : cases) {
    const std::string lang = std::string(c.language);
    // HTML parsers read lang and XML parsers xml:lang, so both must carry the same value. The
    // charset comes first in the head, because a browser has to know the encoding before it reads
    // a title in Cyrillic.
    EXPECT_TRUE(c.document.starts_with(std::string(kStart) + "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"" +
                                       lang + "\" xml:lang=\"" + lang +
                                       "\">\n"
                                       "<head>\n<meta charset=\"utf-8\"/>\n"))
        << c.document;
    // These hold for every kind of document: no http-equiv, no script, and the dark colours given
    // exactly once.
    EXPECT_EQ(Count(c.document, "http-equiv"), 0u);
    EXPECT_EQ(Count(c.document, "<script"), 0u);
    EXPECT_EQ(Count(c.document, "@media (prefers-color-scheme:dark)"), 1u);
    EXPECT_TRUE(c.document.ends_with("</body>\n</html>\n"));
  }
}

// The number shown is the index plus one, so index 2 of 120 gives "3/120". An empty name leaves
// out the blank after it as well. In the last case the stray byte FF becomes U+FFFD and the
// control character 01 becomes a blank.
TEST(XhtmlPage, TitleCountsPagesFromOne) {
  struct {
    std::string_view name;
    int number, total;
    std::string title;
  } cases[] = {
      {"war-and-peace", 2, 120, "war-and-peace 3/120"},
      {"war-and-peace", 0, 1, "war-and-peace 1/1"},
      {"A&B <1>", 4, 5, "A&amp;B &lt;1&gt; 5/5"},
      {"", 0, 2, "1/2"},
      {"\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0", 9, 10, "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0 10/10"},
      {"bad\xFF\x01name", 0, 1, "bad\xEF\xBF\xBD name 1/1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Between(Page(c.name, c.number, c.total, "x"), "<title>", "</title>"), c.title);
}

// The first page has no "prev", the last no "next", and a single page has only its contents link.
// File names use the zero-based index: page 10 of 12 links to text9.html and text11.html but shows
// "11/12".
TEST(XhtmlPage, LinksOnlyToPagesThatExist) {
  struct {
    int number, total;
    std::vector<std::string> links;
  } cases[] = {
      {0, 1, {"contents index.html"}},
      {0, 3, {"contents index.html", "next text1.html"}},
      {1, 3, {"prev text0.html", "contents index.html", "next text2.html"}},
      {2, 3, {"prev text1.html", "contents index.html"}},
      {10, 12, {"prev text9.html", "contents index.html", "next text11.html"}},
  };
  for (const auto& c : cases) {
    const std::string page = Page("book", c.number, c.total, "x");
    EXPECT_EQ(Navigation(page), c.links) << c.number << " of " << c.total;
    const std::string position = std::to_string(c.number + 1) + "/" + std::to_string(c.total);
    EXPECT_NE(page.find("rel=\"contents\">Оглавление</a> " + position), std::string::npos) << position;
    // The same links below the text, and in the head for browsers that offer them.
    const std::size_t text = page.find("<p class=\"text\">");
    // Cutting the document at the text makes Navigation find the line below it instead of the one
    // above. If the text paragraph were missing, substr would throw and the test would fail.
    EXPECT_EQ(Navigation(std::string_view(page).substr(text)), c.links);
    EXPECT_EQ(HeadLinks(page), c.links);
  }
}

// With a name the heading is "name · page n of m"; without one the page word opens the heading and
// takes a capital. "sr" shows the English fallback. `last` is true just where number + 1 equals
// total.
TEST(XhtmlPage, APageIsLaidOutInLandmarksUnderOneHeading) {
  struct {
    std::string_view name;
    int number, total;
    std::string_view language;
    std::string heading;
    bool last;
  } cases[] = {
      {"Книга", 1, 3, "ru", "Книга · страница 2 из 3", false},
      {"A&B", 2, 3, "ru", "A&amp;B · страница 3 из 3", true},
      {"", 0, 1, "ru", "Страница 1 из 1", true},
      {"Книга", 0, 120, "uk", "Книга · сторінка 1 з 120", false},
      {"Книга", 119, 120, "be", "Книга · старонка 120 з 120", true},
      {"Книга", 4, 9, "bg", "Книга · страница 5 от 9", false},
      {"Book", 8, 9, "en", "Book · page 9 of 9", true},
      {"", 0, 2, "sr", "Page 1 of 2", false},
  };
  for (const auto& c : cases) {
    const std::string page = Page(c.name, c.number, c.total, "text", c.language);
    EXPECT_EQ(Count(page, "<h1"), 1u) << page;
    EXPECT_EQ(Between(page, "<h1 class=\"page\">", "</h1>"), c.heading);
    // The links above the text, the text under its heading, the links again below it.
    const std::size_t nav = page.find("<nav aria-label=\""), main = page.find("<main>\n<h1"),
                      text = page.find("<p class=\"text\">text</p>\n"), mainEnd = page.find("</main>\n<footer><p"),
                      footerEnd = page.find("</p>\n</footer>\n</body>");
    // find returns npos, the largest value, for a missing piece, so any of the first four that is
    // missing fails its "<". The last has nothing after it to be compared with and needs its own
    // check.
    EXPECT_TRUE(nav < main && main < text && text < mainEnd && mainEnd < footerEnd && footerEnd != std::string::npos)
        << page;
    EXPECT_EQ(Count(page, "<main>"), 1u);
    // The closing word belongs to the last page only. The text used here has no end word of its
    // own, which would suppress it.
    EXPECT_EQ(Count(page, "<p class=\"end\">"), c.last ? 1u : 0u) << c.number << " of " << c.total;
  }
}

// Only the part of the tag before the hyphen decides, in either case: "RU-ru" reads as "ru" and
// "uk-UA" as "uk". It has to match as a whole, so "rus" isn't Russian and gets English words, as
// do unknown and empty languages.
TEST(XhtmlPage, WordsAreInTheBooksLanguage) {
  struct {
    std::string_view language;
    std::string previous, contents, next, navigation, end, start;
  } cases[] = {
      {"ru", "Назад", "Оглавление", "Далее", "Навигация", "Конец", "Начать чтение"},
      {"RU-ru", "Назад", "Оглавление", "Далее", "Навигация", "Конец", "Начать чтение"},
      {"uk", "Назад", "Зміст", "Далі", "Навігація", "Кінець", "Почати читання"},
      {"uk-UA", "Назад", "Зміст", "Далі", "Навігація", "Кінець", "Почати читання"},
      {"be", "Назад", "Змест", "Далей", "Навігацыя", "Канец", "Пачаць чытанне"},
      {"bg", "Назад", "Съдържание", "Напред", "Навигация", "Край", "Започни четенето"},
      {"en", "Previous", "Contents", "Next", "Navigation", "The end", "Start reading"},
      {"sr", "Previous", "Contents", "Next", "Navigation", "The end", "Start reading"},
      {"rus", "Previous", "Contents", "Next", "Navigation", "The end", "Start reading"},
      {"", "Previous", "Contents", "Next", "Navigation", "The end", "Start reading"},
  };
  const std::vector<std::string> firstWords = {"one", "two"};
  for (const auto& c : cases) {
    // The start link appears although the book's page count is given as 0, so the contents go by
    // the list of first words and not by that count.
    const std::string contents = BuildContentsPage(BookInfo{"book", c.language, "", 0}, firstWords);
    EXPECT_NE(contents.find("<h1>book</h1>\n<p class=\"start\"><a href=\"text0.html\">" + c.start + "</a></p>\n"),
              std::string::npos)
        << contents;
    // Page 1 of 3 has neighbours on both sides and so shows all three links; page 2 of 3 is the
    // last and shows the end word.
    const std::string middle = Page("book", 1, 3, "x", c.language), last = Page("book", 2, 3, "x", c.language);
    EXPECT_NE(
        middle.find("<nav aria-label=\"" + c.navigation + "\"><p class=\"nav\"><a href=\"text0.html\" rel=\"prev\">" +
                    c.previous + "</a> · <a href=\"index.html\" rel=\"contents\">" + c.contents +
                    "</a> 2/3 · <a href=\"text2.html\" rel=\"next\">" + c.next + "</a></p>\n</nav>\n"),
        std::string::npos)
        << c.language << "\n"
        << middle;
    EXPECT_NE(last.find("<p class=\"end\">" + c.end + "</p>\n</main>"), std::string::npos) << c.language;
  }
}

// The builder leaves out its closing word when the last line that isn't blank begins with an end
// word. Case, punctuation around it and a short addition such as "первой книги" don't matter, and
// Ukrainian or English words count in a "ru" book too. A sentence that goes on, a longer word such
// as "Концерт", or an end word in mid-line doesn't count.
TEST(XhtmlPage, ABookThatEndsWithItsOwnEndWordGetsNoOther) {
  const struct {
    std::string_view text;  // of the last page
    bool ownEnd;
  } cases[] = {
      {"Он ушёл.\r\n\r\nКонец\r\n", true},
      {"Он ушёл.\r\n      КОНЕЦ.\r\n\r\n", true},
      {"He left.\r\nTHE END\r\n", true},
      {"He left.\r\n* The End *\r\n", true},
      {"Он ушёл.\r\nКонец первой книги\r\n", true},
      {"Він пішов.\r\nКінець\r\n", true},
      {"He left.\r\nThe end of book one\r\n", true},
      {"Конец\r\nОн ушёл.\r\n", false},
      {"Он ушёл.\r\nКонец был близок, и он это знал.\r\n", false},
      {"Он ушёл. Конец\r\n", false},
      {"He left at the end\r\n", false},
      {"Концерт\r\n", false},
      {"конец\r\n", false},  // the rest of a line that the page before began
      {"", false},
  };
  std::string page;
  // The final true says that the page begins at the start of a line, so its very first line may be
  // the book's own ending. Page leaves this argument out, which is why the table puts a line
  // before each end word that should count.
  BuildXhtmlPage(page, BookInfo{"book", "ru", "", 2}, 1, "Конец\r\n", nullptr, {}, true);
  EXPECT_EQ(Count(page, "<p class=\"end\">"), 0u) << "a page that starts a line";
  for (const auto& c : cases) {
    // Page 1 of 2 is the last, so it has either the book's own ending or one added paragraph,
    // never both.
    EXPECT_EQ(Count(Page("book", 1, 2, c.text), "<p class=\"end\">"), c.ownEnd ? 0u : 1u)
        << testing::PrintToString(c.text);
    EXPECT_EQ(Count(Page("book", 0, 2, c.text), "<p class=\"end\">"), 0u) << "only the last page ends";
  }
}

// A CR becomes "<br/>" and an LF is kept as it is, so a line end split between two pages still
// gives one break. Bytes that aren't UTF-8 are replaced one by one: the encoded surrogate ED A0 80
// gives three U+FFFD. Quotes stay, because they need no escape outside attributes.
TEST(XhtmlPage, TextIsEscapedAndKeepsItsLines) {
  struct {
    std::string_view text;
    std::string shown;
  } cases[] = {
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d\"e'f"},
      {"one\r\ntwo\r\n", "one<br/>\ntwo<br/>\n"},
      {"\r\n\r\n", "<br/>\n<br/>\n"},
      {"\nstarts after a CR", "\nstarts after a CR"},  // the page before ended between CR and LF
      {"ends before an LF\r", "ends before an LF<br/>"},
      {"tab\tstays", "tab\tstays"},
      {"\x01\x0C\x1F\x7F", "   \x7F"},  // control characters that XML does not allow
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xE2\x80\x94 \xF0\x9F\x98\x80",
       "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xE2\x80\x94 \xF0\x9F\x98\x80"},
      {"\xFF\xD0 \xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Between(Page("book", 0, 1, c.text), "<p class=\"text\">", "</p>"), c.shown)
        << testing::PrintToString(c.text);
  }
  // The same inside runs of "Ж" long enough to be taken sixteen bytes at a time.
  std::string zh;
  // Nine letters of two bytes make 18, more than one step of sixteen. The pieces therefore fall at
  // different places within a step: the first at byte 18, and the CR LF at byte 95, where the CR
  // is the last byte of one sixteen and the LF the first of the next.
  for (int i = 0; i < 9; ++i) zh += "\xD0\x96";
  // Some pieces are broken by what follows them: after D0 comes "&" instead of a continuation
  // byte, so D0 is replaced and the "&" must still be escaped. The lone 96 follows a complete
  // letter and belongs to none.
  const std::string_view pieces[][2] = {
      {"\x96", "\xEF\xBF\xBD"},
      {"<", "&lt;"},
      {"\xD0&", "\xEF\xBF\xBD&amp;"},
      {"\x01", " "},
      {"\r\n", "<br/>\n"},
      {"\xC1.", "\xEF\xBF\xBD."},
      {"\xFF", "\xEF\xBF\xBD"},
  };
  // Both strings grow side by side, so the expected text stays in step with the input whatever
  // pieces are added to the table.
  std::string text = zh, shown = zh;
  for (const auto& [piece, escaped] : pieces) {
    text += std::string(piece) + zh;
    shown += std::string(escaped) + zh;
  }
  EXPECT_EQ(Between(Page("book", 0, 1, text), "<p class=\"text\">", "</p>"), shown);
  // Well-formed text, whose bytes are only looked at where they may need an escape.
  const std::string_view wellFormed[][2] = {
      {"<", "&lt;"},
      {"&", "&amp;"},
      {">", "&gt;"},
      {"\x01", " "},
      {"\r\n", "<br/>\n"},
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},              // U+FFFE
      {"\xEF\xBF\xBF", "\xEF\xBF\xBD"},              // U+FFFF
      {"\xEF\xBC\x81", "\xEF\xBC\x81"},              // U+FF01, led by the same byte
      {"\xEF\xBF\xBD\"", "\xEF\xBF\xBD\""},          // U+FFFD, and a quote outside attributes
      {"\xF0\x9F\x98\x80\t", "\xF0\x9F\x98\x80\t"},  // four bytes, and a tab
  };
  // Both must start afresh here: a single malformed byte left from the first table would make the
  // text no longer well formed.
  text = shown = zh;
  for (const auto& [piece, escaped] : wellFormed) {
    // Twelve bytes are six whole letters. An odd length would cut a letter in half and spoil the
    // UTF-8.
    text += std::string(piece) + zh.substr(0, 12);
    shown += std::string(escaped) + zh.substr(0, 12);
  }
  // Ends the text with a character to be replaced and nothing after it. It takes bytes 162 to 164
  // of 165, in the five bytes left over after ten full sixteens.
  text += "\xEF\xBF\xBF";
  shown += "\xEF\xBF\xBD";
  EXPECT_EQ(Between(Page("book", 0, 1, text), "<p class=\"text\">", "</p>"), shown);
}

// The limit counts characters, not bytes, and the ellipsis comes on top of it. With 8, "Война и"
// (7 characters) fits and "мир" would make 11, so the cut falls after "и". A first word longer
// than the limit is cut inside, runs of blanks and line ends become one blank, and a text of
// blanks alone gives an empty string without an ellipsis.
TEST(XhtmlPage, FirstWordsAreCutAtAWord) {
  struct {
    std::string_view text;
    std::size_t max;
    std::string words;
  } cases[] = {
      {"Short line\r\n", 40, "Short line"},
      {"  \r\n\tLeading   blanks\r\nand lines\r\n", 40, "Leading blanks and lines"},
      {"one two three", 13, "one two three"},  // fits exactly
      {"one two three four", 13, "one two three\xE2\x80\xA6"},
      {"one two three four", 12, "one two\xE2\x80\xA6"},
      {"one two three four", 14, "one two three\xE2\x80\xA6"},
      {"abcdefghijklmnop qr", 10, "abcdefghij\xE2\x80\xA6"},  // one word longer than all
      {"\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0 \xD0\xB8 \xD0\xBC\xD0\xB8\xD1\x80", 8,
       "\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0 \xD0\xB8\xE2\x80\xA6"},
      {"\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0", 3, "\xD0\x92\xD0\xBE\xD0\xB9\xE2\x80\xA6"},
      {"\r\n \r\n", 40, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstWords(c.text, c.max), c.words) << testing::PrintToString(c.text);
  // Without a limit, 40 characters is the default.
  EXPECT_EQ(FirstWords(std::string(100, 'a') + " b"), std::string(40, 'a') + "\xE2\x80\xA6");
}

// Entries are numbered from 1 while their files count from 0, so entry 2 leads to text1.html. The
// first words are escaped like any other text.
TEST(XhtmlPage, ContentsListEveryPageInOrder) {
  const std::vector<std::string> words = {"First page", "Second & <last>"};
  const std::string contents = BuildContentsPage(BookInfo{"book", "en", "", 0}, words);
  EXPECT_EQ(Between(contents, "<title>", "</title>"), "book");
  EXPECT_EQ(Between(contents, "<h1>", "</h1>"), "book");
  EXPECT_NE(contents.find("<ul class=\"toc\">\n"
                          "<li><a href=\"text0.html\"><span class=\"n\">1</span> First page</a></li>\n"
                          "<li><a href=\"text1.html\"><span class=\"n\">2</span> Second &amp; &lt;last&gt;</a></li>\n"
                          "</ul>\n</main>\n"),
            std::string::npos)
      << contents;
  EXPECT_EQ(Count(contents, "<h1"), 1u);
  // The book's link to a list is empty here, and then no navigation is written.
  EXPECT_EQ(Count(contents, "<nav"), 0u) << "a book of its own has no list of books to lead back to";
  struct {
    std::string_view name, language;
    std::string heading, empty;
  } empties[] = {
      {"book", "en", "book", "The book is empty."},  {"", "en", "Contents", "The book is empty."},
      {"книга", "ru", "книга", "Книга пуста."},      {"", "ru", "Оглавление", "Книга пуста."},
      {"", "uk", "Зміст", "Книга порожня."},         {"", "be", "Змест", "Кніга пустая."},
      {"", "bg", "Съдържание", "Книгата е празна."},
  };
  for (const auto& c : empties) {
    // With no pages a sentence takes the place of both the list and the start link. A book without
    // a name uses the word for contents as title and heading.
    const std::string empty = BuildContentsPage(BookInfo{c.name, c.language, "", 0}, {});
    EXPECT_EQ(Between(empty, "<title>", "</title>"), c.heading);
    EXPECT_NE(empty.find("<main>\n<h1>" + c.heading + "</h1>\n<p>" + c.empty + "</p>\n</main>\n"), std::string::npos)
        << empty;
    EXPECT_EQ(empty.find("<ul"), std::string::npos);
  }
}

// The lines under the title come in a fixed order: authors joined by commas, series, then one
// paragraph for each line of the annotation, all escaped. Without a number the series line ends
// after the name. "bg" gets English words here, although its navigation is in Bulgarian.
TEST(XhtmlPage, ContentsShowTheAuthorsSeriesAndAnnotationUnderTheTitle) {
  const std::vector<std::string> authors = {"Иван Белкин", "A & B"};
  const struct {
    std::string_view language, seriesNumber;
    std::string series;
  } cases[] = {
      {"ru", "3", "<p class=\"series\">Серия: Повести &lt;Белкина&gt;, книга 3</p>\n"},
      {"uk", "3", "<p class=\"series\">Серия: Повести &lt;Белкина&gt;, книга 3</p>\n"},
      {"BE-by", "", "<p class=\"series\">Серия: Повести &lt;Белкина&gt;</p>\n"},
      {"bg", "12", "<p class=\"series\">Series: Повести &lt;Белкина&gt;, book 12</p>\n"},
      {"en", "1", "<p class=\"series\">Series: Повести &lt;Белкина&gt;, book 1</p>\n"},
  };
  for (const auto& c : cases) {
    BookInfo book{"Метель", c.language, "", 0};
    book.authors = authors;
    book.series = "Повести <Белкина>";
    book.seriesNumber = c.seriesNumber;
    book.annotation = "Первый & абзац.\nВторой <абзац>.";
    const std::string contents = BuildContentsPage(book, std::vector<std::string>{"Начало"});
    EXPECT_NE(contents.find("<h1>Метель</h1>\n<p class=\"authors\">Иван Белкин, A &amp; B</p>\n" + c.series +
                            "<p class=\"annotation\">Первый &amp; абзац.</p>\n"
                            "<p class=\"annotation\">Второй &lt;абзац&gt;.</p>\n<p class=\"start\">"),
              std::string::npos)
        << contents;
  }
  // A book that says nothing of itself shows its title alone.
  const std::string plain = BuildContentsPage(BookInfo{"book", "ru", "", 0}, std::vector<std::string>{"Начало"});
  // The start link follows the heading directly, so empty fields leave no empty paragraphs behind.
  EXPECT_NE(plain.find("<h1>book</h1>\n<p class=\"start\">"), std::string::npos) << plain;
}

TEST(XhtmlPage, ContentsInABatchLeadBackToItsList) {
  const std::vector<std::string> words = {"words"};
  // std::pair turns each literal into a const char*, which gives the three entries one type
  // although the words differ in length.
  for (const auto& [language, books] : {std::pair{"ru", "Книги"}, std::pair{"be", "Кнігі"}, std::pair{"en", "Books"}}) {
    const std::string contents = BuildContentsPage(BookInfo{"book", language, "../index.html", 0}, words);
    // `language` is a const char*, so one side is made a string_view; comparing two such pointers
    // would compare addresses, not letters.
    const std::string navigation = language == std::string_view("ru")   ? "Навигация"
                                   : language == std::string_view("be") ? "Навігацыя"
                                                                        : "Navigation";
    EXPECT_NE(contents.find("<body>\n<nav aria-label=\"" + navigation +
                            "\"><p class=\"nav\"><a href=\"../index.html\">" + books + "</a></p>\n</nav>\n<main>\n"),
              std::string::npos)
        << contents;
  }
  // The given link is escaped for its attribute but otherwise kept, so it must already be a usable
  // relative address.
  EXPECT_NE(BuildContentsPage(BookInfo{"book", "en", "../a&b/index.html", 0}, words)
                .find("<a href=\"../a&amp;b/index.html\">"),
            std::string::npos);
}

// The first field is the name shown, escaped as text; the second is the folder, percent-encoded
// byte by byte. Unencoded, "#" and "?" would end the path, and "%" would be read as an escape. The
// index speaks one language, so the "en" book also shows "22 страницы".
TEST(XhtmlPage, BatchIndexLinksEachBooksContents) {
  const std::vector<BatchBook> books = {
      {"war-and-peace", "war-and-peace", 1, "ru"},
      {"a \"b\" & c", "a b#c?d%e", 22, "en"},
      {"\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0", "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0", 0, "uk"},
  };
  const std::string index = BuildBatchIndex(books);
  EXPECT_EQ(Between(index, "<title>", "</title>"), "Книги");
  EXPECT_EQ(Between(index, "<main>\n<h1>", "</h1>"), "Книги");
  for (const std::string_view entry : {
           "<li><a href=\"war-and-peace/index.html\">war-and-peace</a> <span class=\"pages\">· 1 страница</span></li>",
           "<li><a href=\"a%20b%23c%3Fd%25e/index.html\">a \"b\" &amp; c</a> <span class=\"pages\">· 22 страницы</span>"
           "</li>",
           "<li><a href=\"%D0%9A%D0%BD%D0%B8%D0%B3%D0%B0/index.html\">"
           "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0</a> <span class=\"pages\">· 0 страниц</span></li>",
       }) {
    EXPECT_NE(index.find(entry), std::string::npos) << entry << "\n" << index;
  }
  const std::string none = BuildBatchIndex({});
  EXPECT_NE(none.find("<main>\n<h1>Books</h1>\n<p>No books.</p>\n</main>\n"), std::string::npos) << none;
}

// In Russian, Ukrainian and Belarusian the last digits choose the form: 1 and 21 take the
// singular, 2 to 4, 22 and 23 the second form, the rest the third. 11 to 14 are exceptions, so 111
// takes the third despite ending in 1. Bulgarian and English have a singular for 1 alone, and "de"
// falls back to English.
TEST(XhtmlPage, PageCountsTakeTheirLanguagesPluralForms) {
  struct {
    std::string_view language;
    int pages;
    std::string shown;
  } cases[] = {
      {"ru", 1, "1 страница"},   {"ru", 2, "2 страницы"},    {"ru", 4, "4 страницы"},   {"ru", 5, "5 страниц"},
      {"ru", 11, "11 страниц"},  {"ru", 12, "12 страниц"},   {"ru", 14, "14 страниц"},  {"ru", 21, "21 страница"},
      {"ru", 22, "22 страницы"}, {"ru", 111, "111 страниц"}, {"ru", 0, "0 страниц"},    {"uk", 1, "1 сторінка"},
      {"uk", 3, "3 сторінки"},   {"uk", 11, "11 сторінок"},  {"be", 21, "21 старонка"}, {"be", 23, "23 старонкі"},
      {"be", 13, "13 старонак"}, {"bg", 1, "1 страница"},    {"bg", 2, "2 страници"},   {"bg", 21, "21 страници"},
      {"en", 1, "1 page"},       {"en", 0, "0 pages"},       {"en", 21, "21 pages"},    {"de", 2, "2 pages"},
  };
  for (const auto& c : cases) {
    // An index of a single book takes that book's language, which lets each case choose the
    // language of the count.
    const std::vector<BatchBook> books = {{"b", "b", c.pages, std::string(c.language)}};
    EXPECT_EQ(Between(BuildBatchIndex(books), "<span class=\"pages\">· ", "</span>"), c.shown) << c.language;
  }
}

}  // namespace
}  // namespace folian
