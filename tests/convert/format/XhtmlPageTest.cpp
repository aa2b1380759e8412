#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XhtmlPage.h"

namespace folian {
namespace {

std::string Page(std::string_view name, int number, int total, std::string_view text) {
  std::string out = "left over from the page before";
  BuildXhtmlPage(out, name, number, total, text);
  return out;
}

// What stands between `open` and the next `close` in `document`.
std::string Between(std::string_view document, std::string_view open, std::string_view close) {
  const std::size_t start = document.find(open);
  if (start == std::string_view::npos) return "<missing " + std::string(open) + ">";
  const std::size_t from = start + open.size();
  return std::string(document.substr(from, document.find(close, from) - from));
}

// The links of a document's first navigation line, as "rel href" in order.
std::vector<std::string> Navigation(std::string_view document) {
  const std::string nav = Between(document, "<p class=\"nav\">", "</p>");
  std::vector<std::string> links;
  for (std::size_t at = nav.find("<a href=\""); at != std::string::npos; at = nav.find("<a href=\"", at + 1)) {
    const std::string href = Between(std::string_view(nav).substr(at), "href=\"", "\"");
    links.push_back(Between(std::string_view(nav).substr(at), "rel=\"", "\"") + " " + href);
  }
  return links;
}

TEST(XhtmlPage, StartsAsAnXhtmlMobileDocumentInUtf8) {
  const std::string page = Page("book", 0, 1, "text\r\n");
  EXPECT_TRUE(
      page.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE html PUBLIC \"-//WAPFORUM//DTD XHTML Mobile 1.0//EN\" "
                       "\"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">\n"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"))
      << page;
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Type\" content=\"application/xhtml+xml; charset=UTF-8\"/>"),
            std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
}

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
    EXPECT_NE(page.find("rel=\"contents\">Contents</a> " + position), std::string::npos) << position;
    // The same links again below the text.
    const std::size_t text = page.find("<p class=\"text\">");
    EXPECT_EQ(Navigation(std::string_view(page).substr(text)), c.links);
  }
}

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
  for (int i = 0; i < 9; ++i) zh += "\xD0\x96";
  const std::string_view pieces[][2] = {
      {"\x96", "\xEF\xBF\xBD"},
      {"<", "&lt;"},
      {"\xD0&", "\xEF\xBF\xBD&amp;"},
      {"\x01", " "},
      {"\r\n", "<br/>\n"},
      {"\xC1.", "\xEF\xBF\xBD."},
      {"\xFF", "\xEF\xBF\xBD"},
  };
  std::string text = zh, shown = zh;
  for (const auto& [piece, escaped] : pieces) {
    text += std::string(piece) + zh;
    shown += std::string(escaped) + zh;
  }
  EXPECT_EQ(Between(Page("book", 0, 1, text), "<p class=\"text\">", "</p>"), shown);
}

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
  EXPECT_EQ(FirstWords(std::string(100, 'a') + " b"), std::string(40, 'a') + "\xE2\x80\xA6");
}

TEST(XhtmlPage, ContentsListEveryPageInOrder) {
  const std::vector<std::string> words = {"First page", "Second & <last>"};
  const std::string contents = BuildContentsPage("book", words);
  EXPECT_EQ(Between(contents, "<title>", "</title>"), "book");
  EXPECT_NE(contents.find("<li><a href=\"text0.html\"><span class=\"n\">1</span> First page</a></li>\n"
                          "<li><a href=\"text1.html\"><span class=\"n\">2</span> Second &amp; &lt;last&gt;</a></li>\n"),
            std::string::npos)
      << contents;
  const std::string empty = BuildContentsPage("book", {});
  EXPECT_NE(empty.find("<p>The book is empty.</p>"), std::string::npos);
  EXPECT_EQ(empty.find("<ul"), std::string::npos);
}

TEST(XhtmlPage, BatchIndexLinksEachBooksContents) {
  const std::vector<BatchBook> books = {
      {"war-and-peace", "war-and-peace"},
      {"a \"b\" & c", "a b#c?d%e"},
      {"\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0", "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0"},
  };
  const std::string index = BuildBatchIndex(books);
  for (const std::string_view entry : {
           "<li><a href=\"war-and-peace/index.html\">war-and-peace</a></li>",
           "<li><a href=\"a%20b%23c%3Fd%25e/index.html\">a \"b\" &amp; c</a></li>",
           "<li><a href=\"%D0%9A%D0%BD%D0%B8%D0%B3%D0%B0/index.html\">"
           "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0</a></li>",
       }) {
    EXPECT_NE(index.find(entry), std::string::npos) << entry << "\n" << index;
  }
}

}  // namespace
}  // namespace folian
