/*
 * Checks how plain text becomes paragraphs, in two stages. TellParagraphs judges from a book's
 * lines whether they are wrapped, hold a paragraph each or stand as they are, and ParagraphWriter
 * turns pages of text into markup by that style. One writer takes the pages in order and keeps
 * what is open between them, so many tests cut a text at each character and compare the result
 * with the uncut one, once the seams are rejoined or the tags and blanks removed. Headings are
 * given along with the page they start on, at offsets into the whole text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include <string>
#include <string_view>
#include <vector>

#include "Paragraphs.h"
#include "TestFiles.h"

namespace folian {
namespace {

// FOLIAN_TEST_BOOKS has to be a string literal, as it is joined to the "/" at compile time.
std::string Book(const std::string& name) { return CrLfLines(test::ReadBytes(FOLIAN_TEST_BOOKS "/" + name)); }

// `paragraph` wrapped at `width`: lines of whole words, each as long as fits.
std::string Wrap(std::string_view paragraph, std::size_t width, std::string_view indent = "") {
  // The indent goes before the first line alone and counts towards its width; the lines after it
  // start at the margin, as in a printed book.
  std::string out(indent), line(indent);
  for (std::size_t at = 0; at < paragraph.size();) {
    std::size_t end = paragraph.find(' ', at);
    if (end == std::string_view::npos) end = paragraph.size();
    const std::string_view word = paragraph.substr(at, end - at);
    at = end + 1;
    // The 1 is the space before the word. At width 5 "aa bb cc" gives "aa bb", exactly 5, and then
    // "cc", since 5 + 1 + 2 is over. A word longer than the width is not split but put on a line
    // of its own.
    if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
      out += "\n";
      line.clear();
    } else if (line.size() > indent.size()) {
      out += ' ';
      line += ' ';
    }
    out += word;
    line += word;
  }
  return out + "\n";
}

// Plain ASCII, so that a width in bytes is one in characters, and each paragraph is longer than
// the 130 bytes that the test below cuts from it.
constexpr std::string_view kProse[] = {
    "The keeper climbed the stair every evening at dusk, and lit the great lamp, and wound the clockwork that turned "
    "it, and wrote the hour in a book that his father had kept before him.",
    "Nobody in the village remembered a night when the light had failed, though many remembered storms that had "
    "torn the roofs from their houses and carried their boats away.",
    "In winter the ice came down the river in great grey plates, grinding against the piers, and the children ran "
    "along the bank to watch it go.",
};

TEST(Paragraphs, TheKindIsToldFromTheLinesOfTheBook) {
  std::string atSixty, printStyle, onePerLine, blankBetween, verse, dialogue, code, unended;
  std::size_t lines = 0;
  // Four rounds over three paragraphs give twelve paragraphs of each prose kind, enough lines to
  // judge by; a single wrapped one is the case of too few.
  for (int round = 0; round < 4; ++round) {
    for (const std::string_view paragraph : kProse) {
      atSixty += Wrap(paragraph, 60) + "\n";
      printStyle += Wrap(paragraph, 72, "     ");
      onePerLine += std::string(paragraph) + "\n";
      blankBetween += std::string(paragraph) + "\n\n";
      // Long lines of no one width that end within a sentence are not a paragraph each.
      unended += std::string(paragraph.substr(0, ++lines % 2 == 0 ? 82 : 130)) + ",\n";
      // The speech grows with the round, 30, 37, 44 and 51 bytes, so the lines share no one width
      // that could pass for wrapping.
      dialogue += "— " + std::string(paragraph.substr(0, 30 + 7 * static_cast<std::size_t>(round))) + ", — he said.\n";
    }
    verse +=
        "The wind is in the willows,\nThe water in the weir,\nAnd all the summer evening\nIs gone before the "
        "year.\n\n";
    code += "int main(int argc, char** argv) {\n  for (int i = 0; i < argc; ++i) std::puts(argv[i]);\n}\n\n";
  }
  const struct {
    std::string_view name;
    std::string text;
    ParagraphKind kind;
    std::size_t width;  // where wrapped
    bool indented;      // where wrapped or a paragraph a line
  } cases[] = {
      {"wrapped at 60, blank lines between", atSixty, ParagraphKind::Wrapped, 60, false},
      {"wrapped at 72, indented", printStyle, ParagraphKind::Wrapped, 72, true},
      {"a paragraph a line", onePerLine, ParagraphKind::OnePerLine, 0, true},
      {"a paragraph a line, blank lines between", blankBetween, ParagraphKind::OnePerLine, 0, false},
      {"two paragraphs a line", CrLfLines(std::string(kProse[0]) + "\n" + std::string(kProse[1]) + "\n"),
       ParagraphKind::OnePerLine, 0, true},
      {"long lines within sentences", unended, ParagraphKind::Lines, 0, false},
      {"verse", verse, ParagraphKind::Lines, 0, false},
      {"code", code, ParagraphKind::Lines, 0, false},
      {"dialogue a line each", dialogue, ParagraphKind::Lines, 0, false},
      {"Russian wrapped at 60", Book("russian-wrapped.txt"), ParagraphKind::Wrapped, 60, false},
      {"English wrapped at 70", Book("english-wrapped.txt"), ParagraphKind::Wrapped, 70, false},
      {"Russian wrapped at about 90", Book("russian.txt"), ParagraphKind::Wrapped, 91, false},
      {"too few lines to tell", CrLfLines(Wrap(kProse[0], 60)), ParagraphKind::Lines, 0, false},
  };
  for (const auto& c : cases) {
    const ParagraphStyle style = TellParagraphs(CrLfLines(c.text));
    EXPECT_EQ(style.kind, c.kind) << c.name;
    // plainText goes with a paragraph a line and with no other kind; the writer tests further down
    // set it by hand for the same reason.
    EXPECT_EQ(style.plainText, c.kind == ParagraphKind::OnePerLine) << c.name;
    if (c.kind == ParagraphKind::Wrapped) {
      // The width told may be up to 3 below the one wrapped at, 57 to 60 for 60, as whole words
      // seldom fill a line to the end. The 3 is added to the width told and not taken from the
      // other, which keeps unsigned values from going below zero.
      EXPECT_LE(style.width, c.width) << c.name;  // the longest lines common enough
      EXPECT_GE(style.width + 3, c.width) << c.name;
    }
    if (c.kind != ParagraphKind::Lines) {
      // Lines kept as they stand have no paragraphs to part, so `indented` is compared just for
      // the other two kinds.
      EXPECT_EQ(style.indented, c.indented) << c.name;
    }
  }
}

TEST(Paragraphs, AChoiceOverridesWhatTheBookTells) {
  const std::string wrapped = Book("russian-wrapped.txt");
  // Without a choice this book is told as wrapped, and the long lines below as a paragraph each;
  // the cases above show both. So the result here can come just from the choice.
  EXPECT_EQ(TellParagraphs(wrapped, ParagraphChoice::Lines).kind, ParagraphKind::Lines);
  const std::string longLines = CrLfLines(std::string(kProse[0]) + "\n" + std::string(kProse[1]) + "\n");
  EXPECT_EQ(TellParagraphs(longLines, ParagraphChoice::Lines).kind, ParagraphKind::Lines);
  const ParagraphStyle forced = TellParagraphs(CrLfLines("one line\nand another\n"), ParagraphChoice::Wrapped);
  EXPECT_EQ(forced.kind, ParagraphKind::Wrapped);
  // The lines have 8 and 11 characters, so 70 cannot have been measured from them: it is the width
  // used when wrapping is chosen for a text that does not show one.
  EXPECT_EQ(forced.width, 70u);
}

// The markup of `pages` of joined text in turn, each without its <div> around it.
std::string Markup(ParagraphStyle style, std::vector<std::string_view> pages, const HyphenatedWords* words = nullptr) {
  // One writer for all the pages, since it has to remember a paragraph that the page before left
  // open.
  ParagraphWriter writer(style, words);
  std::string out;
  for (const std::string_view page : pages) {
    std::string one;
    writer.AppendPage(one, page);
    constexpr std::string_view kOpen = "<div class=\"text\">\n", kClose = "</div>\n";
    // EXPECT and not ASSERT, as a failed ASSERT returns without a value and this function returns
    // a string.
    EXPECT_TRUE(one.starts_with(kOpen) && one.ends_with(kClose)) << one;
    out += one.substr(kOpen.size(), one.size() - kOpen.size() - kClose.size());
  }
  return out;
}

// Lines of 30 characters and more are full at a width of 40; shorter ones end paragraphs.
constexpr std::string_view kFull1 = "The keeper climbed the narrow stair";    // 35
constexpr std::string_view kFull2 = "and lit the lamp before the dark came";  // 37

// Each item becomes a line with its own line end, so "" stands for a blank line.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (const std::string_view line : lines) out += std::string(line) + "\n";
  return out;
}

TEST(Paragraphs, WrappedLinesAreJoinedIntoParagraphs) {
  // In `block` a blank line parts paragraphs, so it takes an extra one to make a gap. In `print`
  // the indent parts them, and a single blank line is a gap already.
  const ParagraphStyle block{ParagraphKind::Wrapped, 40, false}, print{ParagraphKind::Wrapped, 40, true};
  const std::string f1(kFull1), f2(kFull2);
  // At a width of 40 a line under 30 characters ends its paragraph: "down." does. "and so" does
  // not, since it has no closing mark and the next line starts with a small letter. A hyphen at a
  // line end goes when the halves make one word, "ог-" and "ромные", but stays in "кое-что" and
  // "кто-то", and before a capital, as in "well-Known". A scene break may be asterisks or dashes,
  // spaced or not, and the blank lines around it add no gap.
  const struct {
    std::string_view name;
    ParagraphStyle style;
    std::string text;
    std::string markup;
  } cases[] = {
      {"joined with a space; a blank line ends one", block, Lines({f1, f2, "down.", "", f1}),
       "<p>" + f1 + " " + f2 + " down.</p>\n<p>" + f1 + "</p>\n"},
      {"a short line ends one", block, Lines({f1, "down.", f2}), "<p>" + f1 + " down.</p>\n<p>" + f2 + "</p>\n"},
      {"a short line ending softly before a small letter does not", block, Lines({f1, "and so", "went on."}),
       "<p>" + f1 + " and so went on.</p>\n"},
      {"a line of dialogue starts one", block, Lines({f1, "— Yes, — he said, and went on up the stair", "- No."}),
       "<p>" + f1 + "</p>\n<p>— Yes, — he said, and went on up the stair</p>\n<p>- No.</p>\n"},
      {"an indented line starts one", print, Lines({"     " + f1, f2, "     " + f1}),
       "<p>" + f1 + " " + f2 + "</p>\n<p>" + f1 + "</p>\n"},
      {"a blank line in indented text is a gap", print, Lines({"     " + f1, "", "     " + f2}),
       "<p>" + f1 + "</p>\n<p class=\"gap\">" + f2 + "</p>\n"},
      {"an extra blank line is a gap", block, Lines({f1, "", "", f2, "", f1}),
       "<p>" + f1 + "</p>\n<p class=\"gap\">" + f2 + "</p>\n<p>" + f1 + "</p>\n"},
      {"verse keeps its lines", block, Lines({f1, "", "  The wind is in the willows,", "  The water in the weir.", f2}),
       "<p>" + f1 + "</p>\n<p class=\"verse\">The wind is in the willows,<br/>\nThe water in the weir.</p>\n<p>" + f2 +
           "</p>\n"},
      {"short lines after a long one are paragraphs", block, Lines({f1, "down.", "Roses are red,", "Violets blue."}),
       "<p>" + f1 + " down.</p>\n<p class=\"verse\">Roses are red,<br/>\nViolets blue.</p>\n"},
      {"a scene break", block, Lines({f1, "", "* * *", "", f2, "***", "— — —", f1, "  —  ", f2}),
       "<p>" + f1 + "</p>\n<hr class=\"scene\"/>\n<p>" + f2 +
           "</p>\n<hr class=\"scene\"/>\n<hr class=\"scene\"/>\n<p>" + f1 + "</p>\n<hr class=\"scene\"/>\n<p>" + f2 +
           "</p>\n"},
      {"a word split at a line end loses its hyphen", block,
       Lines({"Утром все вышли на берег смотреть, как ог-", "ромные льдины уходят вниз по реке."}),
       "<p>Утром все вышли на берег смотреть, как огромные льдины уходят вниз по реке.</p>\n"},
      {"a word written with a hyphen keeps it", block,
       Lines({"Он сказал, что в библиотеке найдётся кое-", "что интересное для всех, и тогда кто-",
              "то засмеялся у самой двери, а потом", "все пошли домой. The keeper was well-",
              "Known along the coast as a man of the sea"}),
       "<p>Он сказал, что в библиотеке найдётся кое-что интересное для всех, и тогда кто-то засмеялся у самой "
       "двери, а потом все пошли домой. The keeper was well-Known along the coast as a man of the sea</p>\n"},
      {"a dash after a word joins without a blank", block, Lines({"It was the keeper of the light who—", f2}),
       "<p>It was the keeper of the light who—" + f2 + "</p>\n"},
      {"markup in the text is escaped, trailing blanks dropped", block, Lines({f1 + " <&>  ", f2 + "\t"}),
       "<p>" + f1 + " &lt;&amp;&gt; " + f2 + "</p>\n"},
  };
  // No HyphenatedWords are given here, so the hyphens are judged without knowing how the book
  // writes the word elsewhere.
  for (const auto& c : cases) EXPECT_EQ(Markup(c.style, {CrLfLines(c.text)}), c.markup) << c.name;
}

TEST(Paragraphs, APlainTextBookOfAParagraphALineHasEachLineAParagraph) {
  // The blanks around "First <one>." are dropped. A scene break is followed by one blank line, to
  // show that this is not counted as a gap after it.
  const std::string text = CrLfLines(Lines({"  First <one>.  ", "Second.", "", "After a blank.", "* * *", "",
                                            "After the break.", "", "", "After two blanks."}));
  // The one difference is "After a blank.": where indents part paragraphs a single blank line
  // means a gap, and where blank lines part them it takes two.
  const struct {
    bool indented;
    std::string_view markup;
  } cases[] = {
      {true,
       "<p>First &lt;one&gt;.</p>\n<p>Second.</p>\n<p class=\"gap\">After a blank.</p>\n<hr class=\"scene\"/>\n"
       "<p>After the break.</p>\n<p class=\"gap\">After two blanks.</p>\n"},
      {false,
       "<p>First &lt;one&gt;.</p>\n<p>Second.</p>\n<p>After a blank.</p>\n<hr class=\"scene\"/>\n"
       "<p>After the break.</p>\n<p class=\"gap\">After two blanks.</p>\n"},
  };
  for (const auto& c : cases) {
    ParagraphStyle style{ParagraphKind::OnePerLine, 0, c.indented};
    style.plainText = true;
    EXPECT_EQ(Markup(style, {text}), c.markup) << (c.indented ? "indented" : "blank lines between");
  }
}

TEST(Paragraphs, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // Pages of well-formed text are checked once each; a page that is not stays checked
  // piece by piece, also where its paragraph goes on on the next page.
  const ParagraphStyle block{ParagraphKind::Wrapped, 40, false};
  // Both are over 30 characters, so the paragraph is still open at the end of a page and the next
  // page goes on with it.
  const std::string f1(kFull1), f2(kFull2);
  // FF cannot occur in UTF-8, and EF BF is the start of a three-byte character without its last
  // byte. Each of the three bytes gives its own replacement character.
  const std::string bad = CrLfLines(Lines({f1 + " \xFF\xEF\xBF", f2}));
  // EF BF BE is well-formed UTF-8, so this page passes as a whole, but U+FFFE may not stand in XML
  // and the three bytes give one replacement character.
  const std::string good = CrLfLines(Lines({f1 + " \xEF\xBF\xBE", f2}));
  const std::string badShown = f1 + " \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD " + f2 + "</p>\n";
  const std::string goodShown = f1 + " \xEF\xBF\xBD " + f2 + "</p>\n";  // U+FFFE is no XML character
  EXPECT_EQ(Markup(block, {bad}), "<p>" + badShown);
  // The two orders check that the result for one page does not stick to the writer: a well-formed
  // page does not excuse the next, and a malformed one does not spoil it.
  EXPECT_EQ(Markup(block, {good, bad}), "<p>" + goodShown + "<p class=\"cont\">" + badShown);
  EXPECT_EQ(Markup(block, {bad, good}), "<p>" + badShown + "<p class=\"cont\">" + goodShown);
}

TEST(Paragraphs, AWordThatTheBookWritesWithAHyphenKeepsIt) {
  // These words come from elsewhere in the book and settle what a hyphen at a line end means:
  // "бело-" before "розовая" keeps it, before "снежная" loses it.
  const HyphenatedWords words(CrLfLines("Там была белоснежная и бело-розовая пена.\n"));
  const ParagraphStyle style{ParagraphKind::Wrapped, 40, false};
  EXPECT_EQ(Markup(style, {CrLfLines("На воде лежала пена, густая и бело-\nрозовая, как облако над полем у реки.\n")},
                   &words),
            "<p>На воде лежала пена, густая и бело-розовая, как облако над полем у реки.</p>\n");
  EXPECT_EQ(Markup(style, {CrLfLines("На воде лежала пена, густая и бело-\nснежная, как облако над полем у реки.\n")},
                   &words),
            "<p>На воде лежала пена, густая и белоснежная, как облако над полем у реки.</p>\n");
}

// The text of `markup` with pages and paragraphs cut by a page break put back together:
// the seam of a paragraph that goes on becomes `seam`.
std::string Rejoined(std::string markup, std::string_view seam) {
  const auto replace = [&](std::string_view from, std::string_view to) {
    // The search goes on after what was put in, so the replacement is not itself searched again.
    for (std::size_t at = markup.find(from); at != std::string::npos; at = markup.find(from, at + to.size()))
      markup.replace(at, from.size(), to);
  };
  // Just the plain seam is undone. One with a further class, such as "cont verse", would stay, so
  // the texts compared in this way hold no verse.
  replace("</p>\n<p class=\"cont\">", seam);
  return markup;
}

TEST(Paragraphs, AParagraphCutByAPageBreakGoesOnOnTheNextPage) {
  const std::string f1(kFull1), f2(kFull2);
  // Each style gets the breaks it is prone to: blank lines, dialogue and a short last line,
  // indents, and scene breaks. What is checked at each cut is that two pages say what one page
  // would.
  const struct {
    ParagraphStyle style;
    std::string text;
  } cases[] = {
      {{ParagraphKind::Wrapped, 40, false}, Lines({f1, f2, "down.", "", f1, "— Yes, — he said.", "", "", f2, "* * *"})},
      {{ParagraphKind::Wrapped, 40, true}, Lines({"     " + f1, f2, "end.", "     " + f2, "", "  " + f1, f2})},
      {{ParagraphKind::OnePerLine, 0, true, true}, Lines({f1 + " " + f2, "", "", "  " + f2, "* * *", f1})},
  };
  for (const auto& c : cases) {
    const std::string text = CrLfLines(c.text);
    const std::string whole = Markup(c.style, {text});
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
      if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) continue;  // pages hold whole characters
      const std::string pages =
          Markup(c.style, {std::string_view(text).substr(0, cut), std::string_view(text).substr(cut)});
      // A page break at a line end stands for the blank between the lines it joins.
      const bool atLineEnd = text[cut - 1] == '\n' || text[cut - 1] == '\r';
      // Joining the seams back also shows a paragraph that goes on where it should have ended: its
      // two paragraphs would be run into one and differ from `whole`.
      EXPECT_EQ(Rejoined(pages, atLineEnd ? " " : ""), whole) << "cut at " << cut << ": " << pages;
      // Cut within the first paragraph's first line: its end and its rest are marked.
      if (cut < kFull1.size() && text[cut] != ' ' && text[cut - 1] != ' ' && text[0] != ' ') {
        EXPECT_NE(pages.find("</p>\n<p class=\"cont\">"), std::string::npos) << "cut at " << cut << ": " << pages;
      }
    }
  }
}

// What `markup` says, without its tags and blanks.
std::string Words(std::string_view markup) {
  std::string out;
  bool tag = false;
  for (const char ch : markup) {
    // An angle bracket belongs to a tag, as those in the text are escaped. Blanks are dropped
    // because a page break may take the place of one.
    if (ch == '<' || ch == '>') {
      tag = ch == '<';
    } else if (!tag && ch != ' ' && ch != '\n') {
      out += ch;
    }
  }
  return out;
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  // Going on from one past the last match finds overlapping matches too.
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(Paragraphs, AnIndentedBlockOfShortLinesAfterAHeadingIsItsEpigraph) {
  const std::string f1(kFull1), f2(kFull2);
  const std::string_view verse[] = {"Белеет парус", "Одинокой", "В тумане моря"};
  // Two things make an epigraph, a heading right before the block and a deep indent; each of the
  // last two cases lacks one of them and gives verse.
  const struct {
    std::string_view name;
    std::string indent;
    bool afterHeading;
    std::string_view kind;
  } cases[] = {
      {"indented far after a heading", std::string(10, ' '), true, "epigraph"},
      {"indented a little after a heading", "  ", true, "verse"},
      {"indented far within the text", std::string(10, ' '), false, "verse"},
  };
  for (const auto& c : cases) {
    std::string lines = c.afterHeading ? Lines({"Глава 1", ""}) : Lines({"Глава 1", "", f1, ""});
    for (const std::string_view line : verse) lines += c.indent + std::string(line) + "\n";
    const std::string text = CrLfLines(lines + Lines({"", f2}));
    // The size is in bytes, 12 for "Глава 1", and the title stands at the start of the text in
    // both variants, so one list of headings serves them.
    const std::vector<Heading> headings = {
        {0, static_cast<std::uint32_t>(std::string_view("Глава 1").size()), 1, "Глава 1"}};
    // Whole, and with a page break before the last line: the rest goes on as the same kind.
    const std::size_t cut = text.find(verse[2]) - c.indent.size();
    // With the cut at the size of the text the second page is empty, and the whole block must come
    // out on the first.
    for (const std::size_t at : {text.size(), cut}) {
      ParagraphWriter writer({ParagraphKind::Wrapped, 40, false});
      std::string out;
      writer.AppendPage(out, std::string_view(text).substr(0, at), headings);
      writer.AppendPage(out, std::string_view(text).substr(at));
      const std::string kind(c.kind), start = std::string(verse[0]) + "<br/>\n" + std::string(verse[1]);
      // Both pages go into one string, so the seam holds the end of the first page's div and the
      // start of the second's. The second page has no heading before the block and must take its
      // kind from the paragraph left open.
      const std::string markup = at == cut ? start + "</p>\n</div>\n<div class=\"text\">\n<p class=\"cont " + kind +
                                                 "\">" + std::string(verse[2])
                                           : start + "<br/>\n" + std::string(verse[2]);
      EXPECT_NE(out.find("<p class=\"" + kind + "\">" + markup + "</p>\n<p>" + f2), std::string::npos)
          << c.name << (at == cut ? ", cut" : "") << "\n"
          << out;
    }
  }
}

TEST(Paragraphs, HeadingsStandWhereTheyStart) {
  const std::string f1(kFull1), f2(kFull2);
  // The second heading runs from "CHAPTER" to the end of "TITLE", 11 + 4 + 5 = 20 bytes with the
  // blank line between, and must come out as one h2 with a break in it.
  const std::string text = CrLfLines(Lines({"Глава 1", "", f1, f2, "", "CHAPTER II.", "", "TITLE", "", f1}));
  const std::vector<Heading> headings = {
      {0, static_cast<std::uint32_t>(std::string_view("Глава 1").size()), 1, "Глава 1"},
      {text.find("CHAPTER"), static_cast<std::uint32_t>(text.find("TITLE") + 5 - text.find("CHAPTER")), 1,
       "CHAPTER II. TITLE"},
  };
  // The default style keeps lines as they stand, so there a blank line shows as a break of its
  // own, while the wrapped style uses it up.
  const struct {
    ParagraphStyle style;
    std::string markup;
  } cases[] = {
      {{ParagraphKind::Wrapped, 40, false},
       "<h2 id=\"h0\">Глава 1</h2>\n<p>" + f1 + " " + f2 + "</p>\n<h2 id=\"h1\">CHAPTER II.<br/>\nTITLE</h2>\n<p>" +
           f1 + "</p>\n"},
      {{},
       "<h2 id=\"h0\">Глава 1</h2>\n<p class=\"text\"><br/>\n" + f1 + "<br/>\n" + f2 +
           "<br/>\n<br/>\n</p>\n<h2 id=\"h1\">CHAPTER II.<br/>\nTITLE</h2>\n<p class=\"text\"><br/>\n" + f1 +
           "<br/>\n</p>\n"},
  };
  for (const auto& c : cases) {
    std::string whole;
    ParagraphWriter(c.style).AppendPage(whole, text, headings);
    // The markup is looked for inside the page, as the text has a div around it that the expected
    // strings leave out.
    EXPECT_NE(whole.find(c.markup), std::string::npos) << whole;
    // Cut anywhere, each heading keeps its one id, the part on the next page is a
    // heading as well, and the words are all there.
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
      if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) continue;
      // The writer numbers the headings, so the same one must take both pages for the second to go
      // on from the first.
      ParagraphWriter writer(c.style);
      std::string first, second;
      // Each heading comes with the page it starts on.
      const auto onFirst =
          std::partition_point(headings.begin(), headings.end(), [&](const Heading& h) { return h.offset < cut; });
      // `onFirst` is the first heading at or past the cut, which partition_point can find as the
      // headings are in order of offset. A heading that starts right at the cut goes to the second
      // page, and one cut in two is given just to the first.
      writer.AppendPage(first, std::string_view(text).substr(0, cut), std::span(headings.begin(), onFirst));
      writer.AppendPage(second, std::string_view(text).substr(cut), std::span(onFirst, headings.end()));
      const std::string pages = first + second;
      EXPECT_EQ(Count(pages, "id=\"h0\""), 1u) << "cut at " << cut << ": " << pages;
      EXPECT_EQ(Count(pages, "id=\"h1\""), 1u) << "cut at " << cut << ": " << pages;
      // With its tags and blanks gone, the cut text must say just what the uncut one says, so
      // nothing is lost or doubled at the break.
      EXPECT_EQ(Words(pages), Words(whole)) << "cut at " << cut << ": " << pages;
      // Of the offsets below 4 just 2 falls between characters, after "Г", so this asks that "лава
      // 1" is still a heading on the next page.
      const bool inFirstHeading = cut < 4;  // within "Глава"
      if (inFirstHeading) {
        EXPECT_TRUE(second.find("<h2 class=\"cont\">") != std::string::npos) << "cut at " << cut << ": " << second;
      }
    }
  }
}

// A long paragraph of a line, and a stanza of short ones.
constexpr std::string_view kLongLine =
    "Вечером отец читал нам стихи, и мы слушали его молча, не смея перебить ни единым словом";
// Four short lines that open with a capital; the cases below use three or four of them for a
// stanza and two for what is none.
constexpr std::string_view kStanza[] = {"Я помню чудное мгновенье:", "Передо мной явилась ты,",
                                        "Как мимолётное виденье,", "Как гений чистой красоты."};

std::string VerseOf(std::initializer_list<std::string_view> lines) {
  std::string out;
  // The break goes between lines, so the first one gets none, which `out` being empty tells.
  for (const std::string_view line : lines) out += (out.empty() ? "" : "<br/>\n") + std::string(line);
  return out;
}

TEST(Paragraphs, AStanzaOfAPlainTextBookIsVerse) {
  const std::string l(kLongLine), colon = std::string(kLongLine) + ":";
  const std::string stanza = VerseOf({kStanza[0], kStanza[1], kStanza[2], kStanza[3]});
  // Three short lines in a row make a stanza and two do not. It may follow a blank line or a line
  // ending with a colon, and it ends at a blank line or a long one. A short line that ends a
  // sentence stays a paragraph before it. The other cases have enough short lines but are kept
  // apart by a dash, a number, a single word to a line, small letters at the start, or the full
  // stops of prose.
  const struct {
    std::string_view name;
    std::string text, markup;
  } cases[] = {
      {"a poem between blank lines",
       Lines({l, "", kStanza[0], kStanza[1], kStanza[2], kStanza[3], "", kStanza[0], kStanza[1], kStanza[2], "", l}),
       "<p>" + l + "</p>\n<p class=\"gap verse\">" + stanza + "</p>\n<p class=\"gap verse\">" +
           VerseOf({kStanza[0], kStanza[1], kStanza[2]}) + "</p>\n<p class=\"gap\">" + l + "</p>\n"},
      {"a stanza after a line ending with a colon, a paragraph right after it",
       Lines({colon, kStanza[0], kStanza[1], kStanza[2], kStanza[3], l}),
       "<p>" + colon + "</p>\n<p class=\"verse\">" + stanza + "</p>\n<p>" + l + "</p>\n"},
      {"a line that ends a sentence before a stanza stands apart",
       Lines({l, "", "Он долго молчал.", "Потом сказал:", kStanza[1], kStanza[2], kStanza[3]}),
       "<p>" + l + "</p>\n<p class=\"gap\">Он долго молчал.</p>\n<p class=\"verse\">" +
           VerseOf({"Потом сказал:", kStanza[1], kStanza[2], kStanza[3]}) + "</p>\n"},
      {"two short lines are no stanza", Lines({l, "", kStanza[0], kStanza[1], "", l}),
       "<p>" + l + "</p>\n<p class=\"gap\">" + std::string(kStanza[0]) + "</p>\n<p>" + std::string(kStanza[1]) +
           "</p>\n<p class=\"gap\">" + l + "</p>\n"},
      {"dialogue", Lines({l, "— Куда ты идёшь,", "— Домой, к матери,", "— Подожди меня", l}),
       "<p>" + l + "</p>\n<p>— Куда ты идёшь,</p>\n<p>— Домой, к матери,</p>\n<p>— Подожди меня</p>\n<p>" + l +
           "</p>\n"},
      {"a numbered list", Lines({colon, "1. Мука пшеничная", "2. Сахар белый", "3. Соль крупная", l}),
       "<p>" + colon + "</p>\n<p>1. Мука пшеничная</p>\n<p>2. Сахар белый</p>\n<p>3. Соль крупная</p>\n<p>" + l +
           "</p>\n"},
      {"a list of words", Lines({colon, "Мука", "Сахар", "Соль", "Масло", l}),
       "<p>" + colon + "</p>\n<p>Мука</p>\n<p>Сахар</p>\n<p>Соль</p>\n<p>Масло</p>\n<p>" + l + "</p>\n"},
      {"a list going on after small letters", Lines({colon, "мука пшеничная,", "сахар белый,", "соль крупная;", l}),
       "<p>" + colon + "</p>\n<p>мука пшеничная,</p>\n<p>сахар белый,</p>\n<p>соль крупная;</p>\n<p>" + l + "</p>\n"},
      {"short paragraphs of prose",
       Lines({l, "Он встал.", "Подошёл к окну.", "За окном шёл снег!", "Было тихо, и он подумал", "Что это?", l}),
       "<p>" + l + "</p>\n<p>Он встал.</p>\n<p>Подошёл к окну.</p>\n<p>За окном шёл снег!</p>\n" +
           "<p>Было тихо, и он подумал</p>\n<p>Что это?</p>\n<p>" + l + "</p>\n"},
  };
  // Indented means here that a single blank line is a gap, so a stanza after one has the classes
  // "gap verse", while one right after a colon has "verse" alone.
  ParagraphStyle style{ParagraphKind::OnePerLine, 0, true};
  style.plainText = true;
  for (const auto& c : cases) EXPECT_EQ(Markup(style, {CrLfLines(c.text)}), c.markup) << c.name;
}

// Whether each <p> of `page` closes before the next opens, a <br/> stands within one,
// and none is left open.
bool Balanced(std::string_view page) {
  // One flag is enough, as a paragraph may not stand in another: a second opening before the end
  // is already an error.
  bool open = false;
  for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
    const std::string_view tag = page.substr(at);
    // The name must be followed by ">" or a blank, so that a longer name starting with p is not
    // taken for a paragraph. Tags other than paragraphs and breaks are passed over.
    if (tag.starts_with("<p>") || tag.starts_with("<p ")) {
      if (open) return false;
      open = true;
    } else if (tag.starts_with("</p>")) {
      if (!open) return false;
      open = false;
    } else if (tag.starts_with("<br/>") && !open) {
      return false;
    }
  }
  return !open;
}

TEST(Paragraphs, AStanzaCutByAPageBreakIsVerseOnBothPagesAndWellFormed) {
  const std::string l(kLongLine);
  const std::string text = CrLfLines(
      Lines({l, "", kStanza[0], kStanza[1], kStanza[2], "  " + std::string(kStanza[3]) + "  ", "", "— Да.", l}));
  ParagraphStyle style{ParagraphKind::OnePerLine, 0, true};
  style.plainText = true;
  const std::string whole = Markup(style, {text});
  // An ASSERT, as the comparisons at each cut mean nothing unless the uncut text comes out as
  // verse. The last line loses the blanks around it here, and the dialogue after the stanza is a
  // paragraph with a gap.
  ASSERT_NE(whole.find("<p class=\"gap verse\">" + VerseOf({kStanza[0], kStanza[1], kStanza[2], kStanza[3]}) +
                       "</p>\n<p class=\"gap\">— Да.</p>"),
            std::string::npos)
      << whole;
  // `last` points past the two blanks that indent the fourth line, so a cut below it may fall
  // within that indent.
  const std::size_t first = text.find(kStanza[0]), last = text.find(kStanza[3]);
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) continue;
    ParagraphWriter writer(style);
    std::string one, two;
    writer.AppendPage(one, std::string_view(text).substr(0, cut));
    writer.AppendPage(two, std::string_view(text).substr(cut));
    EXPECT_TRUE(Balanced(one) && Balanced(two)) << "cut at " << cut << ":\n" << one << two;
    EXPECT_EQ(Words(one + two), Words(whole)) << "cut at " << cut << ":\n" << one << two;
    // The stanza's lines that a page holds past the first are verse there.
    if (cut > text.find(kStanza[1]) && cut < last) {
      EXPECT_NE(one.find("<p class=\"gap verse\">"), std::string::npos) << "cut at " << cut << ":\n" << one;
    }
    // Here the second page holds the whole last line and perhaps more. The class is looked for by
    // its end, as it may stand alone or after "gap" or "cont".
    if (cut > first && cut < last) {
      EXPECT_NE(two.find("verse\">"), std::string::npos) << "cut at " << cut << ":\n" << two;
    }
    // A paragraph that goes on as verse must have been verse before the break: both halves have to
    // agree on the kind.
    if (cut > first && cut < last && two.find("<p class=\"cont verse\">") != std::string::npos) {
      EXPECT_TRUE(one.find("verse") != std::string::npos) << "cut at " << cut << ":\n" << one;
    }
  }
}

TEST(Paragraphs, ChaptersStandBelowTheirPartWithoutSkippingALevel) {
  const std::string text = CrLfLines(Lines({"PART ONE", "Chapter 1", "text", "Chapter 2", "text"}));
  // The offset is in bytes from the start of the whole text; headings on the second page are not
  // counted from that page.
  const auto at = [&](std::string_view line) { return static_cast<std::uint64_t>(text.find(line)); };
  const std::vector<Heading> headings = {
      {at("PART"), 8, 1, "PART ONE"}, {at("Chapter 1"), 9, 2, "Chapter 1"}, {at("Chapter 2"), 9, 2, "Chapter 2"}};
  ParagraphWriter writer({});
  std::string first, second;
  // The cut falls right before the second chapter, so its page starts with a heading and has no
  // part above it.
  const std::size_t cut = at("Chapter 2");
  writer.AppendPage(first, std::string_view(text).substr(0, cut), std::span(headings).first(2));
  writer.AppendPage(second, std::string_view(text).substr(cut), std::span(headings).subspan(2));
  // Level 1 gives h2 and level 2 gives h3 below it.
  EXPECT_NE(first.find("<h2 id=\"h0\">PART ONE</h2>\n<h3 id=\"h1\">Chapter 1</h3>"), std::string::npos) << first;
  // The same level gives h2 here, since an h3 with no h2 before it on the page would skip a step.
  // The id "h2" is not the tag but the third number, after h0 and h1, as the count runs on across
  // pages.
  EXPECT_TRUE(second.starts_with("<h2 id=\"h2\">Chapter 2</h2>")) << second;
}

}  // namespace
}  // namespace folian
