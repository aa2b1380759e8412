/*
 * Checks the markup that ParagraphWriter makes from text with marks, such as poems, notes, links,
 * images and tables, when the text is written as one page or cut into two. Pages feeds one writer
 * page by page, each with the marks that belong to it, so that the writer itself carries open
 * marks over a break. Places answers the writer's questions about link targets and files with
 * fixed values. Marks hold byte offsets into the whole text, not into a page.
 */
#include "MarkedLines.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "Paragraphs.h"

namespace folian {
namespace {

// Lines of a paragraph each, as a FictionBook's are.
ParagraphStyle BookLines() {
  ParagraphStyle style;
  style.kind = ParagraphKind::OnePerLine;
  return style;
}

// The targets of links: a note (index 0) on page "p7.html" whose first reference is on
// "p2.html", and a section (index 1) nobody links to.
class Places final : public MarkPlaces {
 public:
  Places() {
    std::vector<LinkTarget> targets(2);
    // The offsets 30 and 17 are where the note and its reference open in kMarks, and 7 and 2 are
    // the pages that the file names are made from. The section has kNowhere for its reference, as
    // no link names it.
    targets[0] = {"note", 30, 17, true, 7, 2};
    targets[1] = {"section", 0, LinkTarget::kNowhere, false, 0, -1};
    targets_ = LinkTargets(std::move(targets));
  }
  // The writer gets a pointer to this member, so the Places object has to outlive the writer;
  // Pages declares it first for that.
  const LinkTargets* Targets() const noexcept override { return &targets_; }
  std::string TargetFile(std::size_t index) const override {
    return "p" + std::to_string(Page(index, false)) + ".html";
  }
  std::string ReferenceFile(std::size_t index) const override {
    return "p" + std::to_string(Page(index, true)) + ".html";
  }
  // An image whose id has no file leaves nothing in the markup, not even its text, as
  // AnImageSaysItsTextEscaped shows.
  std::string ImageFile(std::string_view id) const override { return id == "map" ? "img1.png" : ""; }

 private:
  int Page(std::size_t index, bool reference) const {
    return reference ? targets_[index].referencePage : targets_[index].page;
  }
  LinkTargets targets_;
};

Mark Open(std::uint64_t offset, MarkKind kind, std::string target = {}) { return {offset, kind, false, target, {}}; }
Mark End(std::uint64_t offset, MarkKind kind) { return {offset, kind, true, {}, {}}; }

// Whether every element that `markup` opens it closes, in order.
bool Balanced(const std::string& markup) {
  // The middle part is lazy so that a slash right before ">" goes to the third group. A greedy one
  // would swallow it, and "<img .../>" would count as an element left open.
  static const std::regex tag("<(/?)([a-z0-9]+)[^>]*?(/?)>");
  std::vector<std::string> open;
  for (auto it = std::sregex_iterator(markup.begin(), markup.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[3].length() > 0) continue;  // an empty element
    if (m[1].length() == 0) {
      open.push_back(m[2]);
    } else if (open.empty() || open.back() != m[2]) {
      // An end tag must match the element opened last: "<p><em></p>" fails here, as "em" is on top
      // of the stack.
      return false;
    } else {
      open.pop_back();
    }
  }
  return open.empty();
}

// "Он быстро[1] шёл." a verse line of a poem, "быстро" emphasised, "[1]" a reference to
// the note; then "Прим." the note, in the notes.
const std::string kText = "Он быстро[1] шёл.\r\nПрим.\r\n";
const std::vector<Mark> kMarks = {
    Open(0, MarkKind::Poem),
    Open(0, MarkKind::Verse),
    Open(5, MarkKind::Emphasis),
    End(17, MarkKind::Emphasis),
    Open(17, MarkKind::NoteReference, "note"),
    End(20, MarkKind::NoteReference),
    End(28, MarkKind::Verse),
    End(30, MarkKind::Poem),
    Open(30, MarkKind::Note, "note"),
    End(41, MarkKind::Note),
};

std::vector<std::string> Pages(std::span<const std::size_t> cuts, std::vector<Mark> marks = kMarks,
                               std::string_view text = kText) {
  Places places;
  ParagraphWriter writer(BookLines(), nullptr, false, &places);
  std::vector<std::string> pages;
  std::size_t from = 0, next = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    // A page's marks, as a run gives them: those before its end, and the ends at it.
    const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
    std::vector<Mark> page;
    // The loop stops at the first mark that is not for this page, so at an offset where a page is
    // cut the ends must come before the openings. A cut at 17 leaves the end of the emphasis on
    // the first page and opens the reference on the second.
    for (; next < marks.size() && (marks[next].offset < to || (marks[next].end && marks[next].offset == to)); ++next)
      page.push_back(marks[next]);
    pages.emplace_back();
    writer.AppendPage(pages.back(), text.substr(from, to - from), {}, page);
    from = to;
  }
  return pages;
}

TEST(MarkedLines, MarksMakeTheMarkupOfTheirLines) {
  const std::vector<std::string> page = Pages({});
  EXPECT_EQ(page[0],
            "<div class=\"poem\">\n<p class=\"v\">Он <em>быстро</em><a href=\"p7.html#n0\" class=\"noteref\" "
            "id=\"ref0\">[1]</a> шёл.</p>\n</div>\n<aside class=\"note\" id=\"n0\">\n<p><a class=\"back\" "
            "href=\"p2.html#ref0\">\xE2\x86\x91</a> Прим.</p>\n</aside>\n");
}

TEST(MarkedLines, AMarkThatAPageBreakCutsClosesAndOpensAgainOnTheNextPage) {
  // In the emphasis, after "быс".
  const std::size_t cut[] = {11};
  const std::vector<std::string> pages = Pages(cut);
  EXPECT_EQ(pages[0], "<div class=\"poem\">\n<p class=\"v\">Он <em>быс</em></p>\n</div>\n");
  EXPECT_TRUE(
      pages[1].starts_with("<div class=\"poem\">\n<p class=\"v cont\"><em>тро</em><a href=\"p7.html#n0\" "
                           "class=\"noteref\" id=\"ref0\">"))
      << pages[1];
  // At every place, each page closes all it opens, and the ids stand once.
  for (std::size_t at = 1; at < kText.size(); ++at) {
    if ((static_cast<unsigned char>(kText[at]) & 0xC0) == 0x80) continue;
    const std::size_t cuts[] = {at};
    const std::vector<std::string> cutPages = Pages(cuts);
    const std::string both = cutPages[0] + cutPages[1];
    for (const std::string& page : cutPages) EXPECT_TRUE(Balanced(page)) << at << ": " << page;
    // find and rfind agree when an id stands once, but also when it is missing, so the note's id
    // is looked for separately below.
    for (const std::string_view id : {"id=\"ref0\"", "id=\"n0\""})
      EXPECT_EQ(both.find(id), both.rfind(id)) << at << ": " << both;
    EXPECT_NE(both.find("id=\"n0\""), std::string::npos) << at;
  }
}

TEST(MarkedLines, LinksToNothingAndAnchorsNoLinkNamesAreText) {
  const std::string text = "Там и тут.\r\n";
  // The anchor opens nothing because no link leads to "section", and the internal link opens
  // nothing because "nowhere" is not a target. The outside link covers "тут", bytes 10 to 16.
  const std::vector<Mark> marks = {Open(0, MarkKind::Anchor, "section"), Open(0, MarkKind::InternalLink, "nowhere"),
                                   End(6, MarkKind::InternalLink),
                                   Open(10, MarkKind::Link, "https://e.ru/?a=1&b=\"2\""), End(16, MarkKind::Link)};
  EXPECT_EQ(Pages({}, marks, text)[0], "<p>Там и <a href=\"https://e.ru/?a=1&amp;b=&quot;2&quot;\">тут</a>.</p>\n");
}

TEST(MarkedLines, AnImageSaysItsTextEscaped) {
  const std::string text = "Карта.\r\nТам.\r\n";
  // Byte 13 is the start of the second line. An image there gets a paragraph of its own before
  // that line's text.
  Mark image = Open(13, MarkKind::Image, "map");
  image.text = "План & \"карта\" <1>";
  Mark unknown = Open(13, MarkKind::Image, "nowhere");
  unknown.text = "нет";
  EXPECT_EQ(
      Pages({}, {image, unknown}, text)[0],
      "<p>Карта.</p>\n<p><img src=\"img1.png\" alt=\"План &amp; &quot;карта&quot; &lt;1&gt;\"/></p>\n<p>Там.</p>\n");
}

TEST(MarkedLines, TableCellsStandInTheirRowsAnEmptyOneToo) {
  const std::string text = "A\r\n\r\nB\r\n";
  // The second cell opens and ends at 3, on the empty line, and still gives "<td></td>", so that
  // the columns keep their places. No mark stands for the tbody; the writer adds it.
  const std::vector<Mark> marks = {Open(0, MarkKind::Table),     Open(0, MarkKind::Row),  Open(0, MarkKind::Cell),
                                   End(1, MarkKind::Cell),       Open(3, MarkKind::Cell), End(3, MarkKind::Cell),
                                   End(5, MarkKind::Row),        Open(5, MarkKind::Row),  Open(5, MarkKind::HeaderCell),
                                   End(6, MarkKind::HeaderCell), End(8, MarkKind::Row),   End(8, MarkKind::Table)};
  EXPECT_EQ(Pages({}, marks, text)[0],
            "<table>\n<tbody>\n<tr>\n<td>A</td>\n<td></td>\n</tr>\n<tr>\n<th>B</th>\n</tr>\n</tbody>\n</table>\n");
}

TEST(MarkedLines, WithoutMarksEachLineIsAParagraphAsBefore) {
  // Four bytes are the two letters "Од", so the break falls inside the word.
  const std::size_t cut[] = {4};
  const std::vector<std::string> pages = Pages(cut, {}, "Один\r\nДва\r\n");
  EXPECT_EQ(pages[0], "<p>Од</p>\n");
  EXPECT_EQ(pages[1], "<p class=\"cont\">ин</p>\n<p>Два</p>\n");
}

}  // namespace
}  // namespace folian
