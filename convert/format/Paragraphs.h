#pragma once
// The paragraphs of a book's text: whether its lines are paragraphs, or wrapped lines to
// be joined into them, told from a sample of its start; and the markup of a page's text
// as paragraphs, page after page. Pure text in, text out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ByteScan.h"
#include "Headings.h"
#include "MarkedLines.h"

namespace folian {

// How a book's lines make its paragraphs.
enum class ParagraphKind {
  Lines,       // the lines stand as they are (verse, code)
  Wrapped,     // lines wrapped at about one width, joined into paragraphs
  OnePerLine,  // each line a paragraph of its own
};

// What a run is asked for: to tell the kind from the book, or to take one.
enum class ParagraphChoice { Auto, Lines, Wrapped };

struct ParagraphStyle {
  ParagraphKind kind = ParagraphKind::Lines;
  // The width the lines are wrapped at, in characters: a line well short of it ends its
  // paragraph.
  std::size_t width = 0;
  // Paragraphs start with an indent ("print" style) rather than after a blank line
  // ("block" style): then a blank line is a gap the page shows.
  bool indented = false;
  // OnePerLine: the lines are a plain-text book's, shown as a wrapped book's paragraphs
  // are (indented, blank lines as gaps, scene breaks), rather than as a book's own markup
  // gives them.
  bool plainText = false;
};

// Bytes of the text's start that the paragraphs are told from.
inline constexpr std::size_t kParagraphSampleBytes = 256 * 1024;

// The words with a hyphen inside that a sample of the book holds within its lines, to
// tell a word hyphenated at a line end ("кто-\nто") from a word only split there.
// Holds at most a few thousand of them.
class HyphenatedWords {
 public:
  HyphenatedWords() = default;
  explicit HyphenatedWords(std::string_view sample);
  bool Contains(std::string_view word) const { return words_.contains(std::string(word)); }

 private:
  std::unordered_set<std::string> words_;
};

// The kind of `sample`, the start of a book's joined text (lines ended by CR LF), as
// calibre tells it: of the lines longer than 20 characters, when at least 55% fall
// within one band of lengths (a quarter of its top, at most 200 characters), the text
// is wrapped at that top; then more indented lines than blank ones make print style.
// A text that is not wrapped has a paragraph a line (OnePerLine) when a quarter of those
// lines are wider than any verse or code (80 characters) and most of them end a
// sentence; its lines stand as they are (Lines) otherwise. With `choice` other than
// Auto, that kind (Wrapped still takes its width and style from the sample, or a width
// of 70 where it tells none).
ParagraphStyle TellParagraphs(std::string_view sample, ParagraphChoice choice = ParagraphChoice::Auto);

// The markup of a book's text, a page at a time, in order, with its headings (<h2>, and
// <h3> below a part's <h2> on the same page) where they start, each with the id "h" and its index, and the part
// of one that a page break cuts in a heading of class "cont" on the next page. A book of
// lines is shown as it stands: the text between headings in an element of class "text"
// whose CRs become "<br/>". A book of a paragraph a line has each line a <p>; a plain-text
// one's stand in a <div class="text">, a blank line that marks a gap giving the next
// class "gap", a line of asterisks or dashes alone a scene break, and a stanza its lines
// in one <p class="verse"> (at least three short lines one after another, each starting
// with a capital letter, the first not ending with a full stop, most not ending a
// sentence, not so short as a list's items;
// told as they come, from at most three lines held back, and at a page's end from two
// already). A wrapped book's is a
// <div class="text"> of <p> paragraphs. Wrapped lines are joined with a space; a hyphen at a
// line end before a small letter is dropped unless the word is one written with it; a
// blank line, an indented line, a dialogue line (starting with a dash) or a line well
// short of the width starts a new paragraph; short lines that follow each other are
// kept as lines, a paragraph of class "verse" (or "epigraph": an indented block right
// after a heading); a paragraph after an extra blank line gets class "gap"; a line
// of asterisks or dashes alone, or an em dash alone, is a scene break, <hr class="scene"/>. A paragraph
// that a page break cuts ends on its page and goes on in a <p class="cont"> on the next.
class ParagraphWriter {
 public:
  // `words`, where given, must outlive the writer. With `wellFormedText` the pages' text
  // is known for well-formed UTF-8 and is not checked again.
  // A book's own paragraphs of a line each (OnePerLine, not plainText) are laid out with
  // their marks (MarkedLines), whose links lead where `places` says.
  explicit ParagraphWriter(ParagraphStyle style, const HyphenatedWords* words = nullptr, bool wellFormedText = false,
                           MarkPlaces* places = nullptr);
  ~ParagraphWriter();
  ParagraphWriter(ParagraphWriter&&) noexcept;

  // Appends the markup of `text`, the next page's share of the joined text, to `out`;
  // `headings` are those that start on it (or later: they wait for their place), after
  // those given before, in the order of the text; so are `marks`.
  void AppendPage(std::string& out, std::string_view text, std::span<const Heading> headings = {},
                  std::span<const Mark> marks = {});

 private:
  static constexpr std::size_t kNoId = static_cast<std::size_t>(-1);
  void AppendLines(std::string& out, std::string_view text);
  void AppendLinesOfText(std::string& out, std::string_view text);
  void AppendParagraphLines(std::string& out, std::string_view text);
  void ParagraphLine(std::string& out, std::string_view line, bool ends);
  bool StanzaLine(std::string& out, std::string_view line, bool ends);
  bool HeldIsStanza(std::size_t fewest) const noexcept;
  void WriteStanza(std::string& out);
  void WriteHeldLines(std::string& out, std::size_t count);
  void AppendStanzaLine(std::string& out, std::string_view line, bool newLine);
  void EndStanza(std::string& out, bool pageEnds);
  std::size_t LinesOfHeading(std::string& out, std::string_view text, std::size_t at);
  void AppendParagraphs(std::string& out, std::string_view text);
  void StartHeading();
  void HeadingLine(std::string& out, std::string_view line, bool ends, std::uint64_t end);
  void CloseHeading(std::string& out);
  void EndHeading(std::string& out);
  void Line(std::string& out, std::string_view line, bool ends);
  void StartLine(std::string& out, std::string_view content, bool ends);
  void EndOrHold(std::string& out, std::string_view content, bool ends);
  // Of the line being written, `part` is itself less blanks (or a hyphen) at either end.
  std::size_t LineCharacters(std::string_view part) const noexcept;
  void AppendLineText(std::string& out, std::string_view part);
  void CloseParagraph(std::string& out);
  void OpenParagraph(std::string& out, std::string_view classes);
  void MarkVerse(std::string& out);

  ParagraphStyle style_;
  const HyphenatedWords* words_;
  std::unique_ptr<MarkedLines> marked_;
  std::string_view page_;         // the text of the page being written
  std::deque<Heading> headings_;  // given and not begun yet
  std::uint64_t offset_ = 0;      // of the page's text in the joined text
  // The headings: how many were begun; the one begun, its end, tag, id (until shown) and
  // lines shown, and whether its element is open on this page.
  std::size_t next_ = 0;
  bool inHeading_ = false, headingOpen_ = false;
  std::uint64_t headingEnd_ = 0;
  std::string_view headingTag_;
  int headingLevel_ = 1;
  bool topOnPage_ = false;  // a heading of the top level stands on this page
  std::size_t headingId_ = kNoId, headingLines_ = 0;
  std::size_t shortBelow_;  // a line of fewer characters ends its paragraph
  // Across pages: where the text stands.
  bool inParagraph_ = false;        // a paragraph has begun and not ended
  bool inLine_ = false;             // a line has begun (its content met) and not ended
  bool checked_ = false;            // the text is known for well-formed UTF-8
  bool wellFormed_ = true;          // every page so far was well-formed UTF-8
  bool afterCr_ = false;            // the last byte was a CR, whose LF may start the next page
  bool lineCut_ = false;            // a paragraph of its own line that a page break cut
  bool textSince_ = false;          // a paragraph of a line stands since the start, a heading or a scene break
  std::size_t indent_ = 0;          // blanks at the start of a line whose content is not met yet
  std::size_t blanks_ = 0;          // blank lines since the last line of text
  std::size_t lineCharacters_ = 0;  // of the line begun so far
  std::size_t lastIndent_ = 0;      // of the line before
  bool verseSoFar_ = false;         // every line of the paragraph so far was short
  // The line before: whether it was short, ended softly (a small letter or a comma),
  // ended with a hyphen after a letter (held back until the next line tells), or a dash.
  bool lastShort_ = false, lastSoft_ = false, lastHyphen_ = false, lastDash_ = false;
  std::string lastWord_;  // its last word, before the hyphen
  std::string joined_;    // a hyphenated word being looked up
  // The start of a line that a page break cut, of blanks and marks only, which the next
  // page's text goes on with.
  std::string held_, carried_;
  std::uint64_t heldStart_ = 0;
  // The line being written, as one look at its bytes found it (not where it was put
  // together from a held start).
  scan::LineFacts line_;
  bool scanned_ = false;
  // On this page: whether a <p> is open, where its class goes (after "<p"), and whether
  // it is set as verse already.
  bool open_ = false;
  std::size_t openAt_ = 0;
  bool verse_ = false;
  // No paragraph has begun since the last heading; the paragraph begun then is its
  // epigraph (an indented block), if its lines prove verse.
  bool afterHeading_ = false, epigraph_ = false;
  std::string spare_;  // the text after a class put into a paragraph's tag
  // A plain-text book's verse: the short lines held until they tell whether they make a
  // stanza (the first of them after a gap; the last of them going on on the next page),
  // and the stanza that took them: begun, its <p> open on this page, its last line cut by
  // the page's end.
  static constexpr std::size_t kStanzaLines = 3;
  std::array<std::string, kStanzaLines> stanza_;
  std::size_t stanzaHeld_ = 0;
  bool stanzaGap_ = false, stanzaPartial_ = false;
  bool inStanza_ = false, stanzaOpen_ = false, stanzaLineCut_ = false;
};

}  // namespace folian
