#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "PageFormat.h"
#include "WmlPage.h"

namespace folian {
namespace {

// Page `number` of `pages` of the lines variant, for a book named `name` (UTF-8).
std::string LinesPage(std::string_view name, int number, int pages, std::string_view text) {
  const BookInfo book{name, "", "", pages};
  PageBytes bytes;
  WmlLinesFormat().Build(bytes, PageInfo{number, book}, text);
  return std::string(bytes.View());
}

// What stands between `open` and the next `close` in `page`.
std::string Between(std::string_view page, std::string_view open, std::string_view close) {
  const std::size_t start = page.find(open);
  if (start == std::string_view::npos) return "<missing " + std::string(open) + ">";
  const std::size_t from = start + open.size();
  return std::string(page.substr(from, page.find(close, from) - from));
}

TEST(WmlLinesPage, AMiddlePageWhole) {
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\r\n"
      "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\"\r\n"
      "\t\t\t\"http://www.wapforum.org/DTD/wml_1.1.xml\">\r\n"
      "<wml>\r\n"
      "<card id=\"p1\" title=\"book 2/3\">\r\n"
      "<do type=\"prev\" label=\"Back\"><prev/></do>\r\n"
      "<p>\xF0\xD2\xC9\xD7\xC5\xD4<br/>\r\n"
      "Hi<br/>\r\n"
      "<a href=\"text0.wml\">Previous</a><br/>\r\n"
      "<a href=\"text2.wml\">Next</a><br/>\r\n"
      "</p>\r\n"
      "</card></wml>\r\n";
  EXPECT_EQ(LinesPage("book", 1, 3, "\xCF\xF0\xE8\xE2\xE5\xF2\r\nHi\r\n"), expected);  // "Привет" in Windows-1251
}

TEST(WmlLinesPage, LineEndsAndLinksByThePlaceOfThePage) {
  struct {
    int number, pages;
    std::string text;
    std::string title, paragraph;  // the card's title, and what its <p> holds
  } cases[] = {
      {0, 1, "one\r\ntwo\r\n", "b 1/1", "one<br/>\r\ntwo<br/>\r\n"},
      {0, 3, "one\r\n\r\ntwo", "b 1/3", "one<br/>\r\n<br/>\r\ntwo<br/>\r\n<a href=\"text1.wml\">Next</a><br/>\r\n"},
      // Between the CR and the LF of a line end on either side.
      {1, 3, "\ntwo\r", "b 2/3",
       "two<br/>\r\n<a href=\"text0.wml\">Previous</a><br/>\r\n<a href=\"text2.wml\">Next</a><br/>\r\n"},
      {2, 3, "\n\r\nend", "b 3/3", "<br/>\r\nend<br/>\r\n<a href=\"text1.wml\">Previous</a><br/>\r\n"},
      // A last page of only the LF of the line that the page before ended.
      {3, 4, "\n", "b 4/4", "<a href=\"text2.wml\">Previous</a><br/>\r\n"},
      {12344, 12346, "x", "b 12345/12346",
       "x<br/>\r\n<a href=\"text12343.wml\">Previous</a><br/>\r\n<a href=\"text12345.wml\">Next</a><br/>\r\n"},
      // Escaped as the default pages' text is: & < > $ «» (< and > in KOI8-R), controls, •.
      {0, 1, "$5 & <a> \xAB\xE4\xE0\xBB\x01\t\x95\r\n$(x)", "b 1/1",
       "$$5 &amp; &lt;a&gt; &lt;\xC4\xC1&gt; \t&#8226;<br/>\r\n$$(x)<br/>\r\n"},
  };
  for (const auto& c : cases) {
    const std::string page = LinesPage("b", c.number, c.pages, c.text);
    EXPECT_EQ(Between(page, "title=\"", "\">\r\n"), c.title) << c.number << "/" << c.pages;
    EXPECT_EQ(Between(page, "<p>", "</p>\r\n</card>"), c.paragraph) << c.number << "/" << c.pages;
    EXPECT_EQ(Between(page, "<card id=\"", "\""), "p" + std::to_string(c.number));
  }
}

TEST(WmlLinesPage, TheTitleNamesTheBookInKoi8REscapedForAnAttribute) {
  struct {
    std::string name;  // UTF-8, as the run gives it
    std::string title;
  } cases[] = {
      {"Tom & Jerry <\"1\">", "Tom &amp; Jerry &lt;&quot;1&quot;&gt; 1/2"},
      {"\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0 \xD0\xB8 \xD0\xBC\xD0\xB8\xD1\x80",  // Война и мир
       "\xF7\xCF\xCA\xCE\xC1 \xC9 \xCD\xC9\xD2 1/2"},
      {"$1 'x'", "$$1 'x' 1/2"},
      {"\xC2\xAB\xD0\x81\xD0\xB6\xC2\xBB", "&lt;\xB3\xD6&gt; 1/2"},  // «Ёж»
      {"\xE2\x80\x9CQ\xE2\x80\x9D", "&quot;Q&quot; 1/2"},            // “Q”: quotes in KOI8-R too
      // What Windows-1251 lacks, and bytes that are not UTF-8, are "?"; controls a blank.
      {"\xE6\x97\xA5 \xFF\xD0 a\x01", "? ?? a  1/2"},
      {std::string("\0\t\r\n.", 5), "    . 1/2"},
      {"", "1/2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Between(LinesPage(c.name, 0, 2, "x"), "title=\"", "\">\r\n"), c.title) << c.name;
}

TEST(WmlLinesPage, TheWorstCaseTextAndNameFitTheirRoom) {
  // Every byte at its longest: "•" is "&#8226;", a lone CR "<br/>" CR LF, a quote "&quot;".
  const std::string text = std::string(5000, '\x95') + std::string(5000, '\r');
  const std::string name(300, '"');
  const std::string page = LinesPage(name, 1, 3, text);
  EXPECT_EQ(page.size(), LinesPage("", 1, 3, "").size() + text.size() * 7 + name.size() * 6 + 1);
  EXPECT_TRUE(page.ends_with("</card></wml>\r\n"));
}

}  // namespace
}  // namespace folian
