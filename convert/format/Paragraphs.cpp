#include "Paragraphs.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ByteScan.h"
#include "PageBreak.h"
#include "Text.h"
#include "Utf8.h"
#include "XhtmlPage.h"

namespace folian {
namespace {

std::string_view TrimEnd(std::string_view text) noexcept {
  while (!text.empty() && IsSpaceOrTab(text.back())) text.remove_suffix(1);
  return text;
}

// Characters (code points) of UTF-8 text: the bytes that are not continuation bytes.
std::size_t Characters(std::string_view text) noexcept { return CountUtf8Characters(text); }

// The code point that starts `text` (which must not be empty), and its size in bytes;
// a byte that starts no sequence stands for itself.
char32_t First(std::string_view text, std::size_t* size = nullptr) noexcept {
  const Utf8Char c = utf8::DecodeByLead(text, 0);
  if (size) *size = c.size;
  return c.code;
}

// The code point that ends `text` (not empty).
char32_t Last(std::string_view text) noexcept {
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && utf8::IsContinuation(static_cast<unsigned char>(text[start]))) --start;
  return First(text.substr(start));
}

bool IsSmallLetter(char32_t c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x430 && c <= 0x45F) ||
         c == 0x491;  // ґ
}

bool IsLetter(char32_t c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
         (c >= 0x400 && c <= 0x4FF);
}

constexpr char32_t kEmDash = 0x2014, kEnDash = 0x2013;

bool EndsSentence(char32_t c) noexcept {
  return c == '.' || c == '!' || c == '?' || c == '"' || c == 0x2026 || c == 0xBB || c == 0x201D;  // … » ”
}

// A line that starts with a dash and a blank, or an em or en dash: a line of dialogue.
bool IsDialogue(std::string_view content) noexcept {
  const char32_t c = First(content);
  return c == kEmDash || c == kEnDash || (c == '-' && content.size() > 1 && IsSpaceOrTab(content[1]));
}

// A line of only asterisks or dashes (and blanks), `fewest` of them at least: "* * *",
// "***"; or, trimmed, an em dash alone.
bool IsSceneBreak(std::string_view line, std::size_t fewest = 3) noexcept {
  if (fewest > 0 && line == "\xE2\x80\x94") return true;
  std::size_t marks = 0;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t size = 1;
    const char32_t c = First(line.substr(i), &size);
    if (c == '*' || c == '-' || c == kEmDash || c == kEnDash) {
      ++marks;
    } else if (c != ' ' && c != '\t') {
      return false;
    }
    i += size;
  }
  return marks >= fewest;
}

// The letters that `text` starts with.
std::string_view LeadingWord(std::string_view text) noexcept {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t size = 1;
    if (!IsLetter(First(text.substr(end), &size))) break;
    end += size;
  }
  return text.substr(0, end);
}

// The letters that `text` ends with.
std::string_view TrailingWord(std::string_view text) noexcept {
  std::size_t start = text.size();
  while (start > 0) {
    std::size_t from = start - 1;
    while (from > 0 && start - from < 4 && utf8::IsContinuation(static_cast<unsigned char>(text[from]))) --from;
    if (!IsLetter(First(text.substr(from, start - from)))) break;
    start = from;
  }
  return text.substr(start);
}

// Parts of words that Russian writes with a hyphen: кто-то, что-либо, где-нибудь,
// скажи-ка, всё-таки; кое-что, из-за, по-русски, во-первых.
constexpr std::string_view kHyphenatedAfter[] = {"то", "либо", "нибудь", "ка", "таки"};
constexpr std::string_view kHyphenatedBefore[] = {"кое", "кой", "из", "по", "во", "в"};

// A line's blanks before its content, as characters of indent: a tab counts as four.
std::size_t IndentOf(std::string_view line) noexcept {
  std::size_t indent = 0;
  for (const char ch : line) {
    if (!IsSpaceOrTab(ch)) break;
    indent += ch == '\t' ? 4 : 1;
  }
  return indent;
}

constexpr std::size_t kLongLine = 20;        // shorter lines do not tell the width
constexpr std::size_t kWidestWrap = 200;     // no book is wrapped wider
constexpr std::size_t kNarrowestWrap = 45;   // nor narrower: lines this short are verse
constexpr std::size_t kFewestLongLines = 8;  // fewer tell nothing
constexpr std::size_t kWidestVerse = 80;     // lines of verse or code are no wider
constexpr std::size_t kDefaultWidth = 70;    // where Wrapped is asked for and none is told
constexpr std::size_t kMostHyphenated = 4096;
constexpr std::size_t kMostHeld = 64;           // bytes of a line's start held for the next page
constexpr std::size_t kEpigraphIndent = 8;      // blanks before the lines of an epigraph at least
constexpr std::size_t kLongestVerseLine = 60;   // characters of a plain-text book's line of verse at most
constexpr std::size_t kShortestVerseMean = 12;  // of its stanza's lines on average at least: shorter are a list's

// A plain-text book's line that may be verse: short, and starting, after any opening
// quote, bracket or ellipsis, with a capital letter; not dialogue, nor a list's item
// (after a number, a bullet or a dash, or going on after a small letter).
bool MayBeVerse(std::string_view line, std::size_t characters) noexcept {
  if (characters > kLongestVerseLine) return false;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t size = 1;
    const char32_t c = First(line.substr(at), &size);
    if (c != 0xAB && c != '"' && c != 0x201E && c != 0x201C && c != '(' && c != 0x2026) {  // « " „ “ ( …
      return IsLetter(c) && !IsSmallLetter(c);
    }
    at += size;
  }
  return false;
}

}  // namespace

HyphenatedWords::HyphenatedWords(std::string_view sample) {
  for (std::size_t at = sample.find('-'); at != std::string_view::npos && words_.size() < kMostHyphenated;
       at = sample.find('-', at + 1)) {
    const std::string_view before = TrailingWord(sample.substr(0, at));
    const std::string_view after = LeadingWord(sample.substr(at + 1));
    if (before.empty() || after.empty()) continue;
    words_.emplace(sample.substr(at - before.size(), before.size() + 1 + after.size()));
  }
}

namespace {

// Lines of each length (the longest together), and of them those that end within a sentence.
using LineLengths = std::array<std::size_t, kWidestWrap + 2>;

// Whether lines that are not wrapped are a paragraph each: a quarter of the long lines
// wider than verse or code, and most of them ending a sentence.
bool AParagraphALine(const LineLengths& lengths, const LineLengths& within, std::size_t longLines) noexcept {
  std::size_t wide = 0, inSentence = 0;
  for (std::size_t length = kLongLine + 1; length <= kWidestWrap + 1; ++length) {
    inSentence += within[length];
    if (length > kWidestVerse) wide += lengths[length];
  }
  return wide > 0 && wide * 4 >= longLines && inSentence * 2 <= longLines;
}

}  // namespace

ParagraphStyle TellParagraphs(std::string_view sample, ParagraphChoice choice) {
  ParagraphStyle style;
  if (choice == ParagraphChoice::Lines) return style;
  // Lines of each length, the longest together; and of them, those that end within a
  // sentence (not after . ! ? … or a closing quote).
  LineLengths lengths{}, within{};
  std::size_t longLines = 0, blankLines = 0, indentedLines = 0, textLines = 0;
  for (std::size_t from = 0; from < sample.size();) {
    std::size_t end = sample.find('\r', from);
    if (end == std::string_view::npos) end = sample.size();
    const std::string_view line = TrimEnd(sample.substr(from, end - from));
    from = end + 2;
    if (line.empty()) {
      ++blankLines;
      continue;
    }
    const std::size_t indent = IndentOf(line);
    indentedLines += indent >= 2;
    ++textLines;
    const std::size_t length = indent + Characters(line.substr(line.find_first_not_of(" \t")));
    if (length <= kLongLine) continue;
    ++longLines;
    ++lengths[std::min(length, kWidestWrap + 1)];
    within[std::min(length, kWidestWrap + 1)] += !EndsSentence(Last(line));
  }
  // The band (top - top/4, top] that holds the most lines: the wrapped lines that fill
  // the width, less the last word that did not fit.
  std::size_t bestTop = 0, bestCount = 0, bestWithin = 0;
  for (std::size_t top = kNarrowestWrap; top <= kWidestWrap; ++top) {
    std::size_t count = 0, inSentence = 0;
    for (std::size_t length = top - top / 4 + 1; length <= top; ++length) {
      count += lengths[length];
      inSentence += within[length];
    }
    if (count > bestCount) {
      bestCount = count;
      bestTop = top;
      bestWithin = inSentence;
    }
  }
  // Lines of a paragraph each end where a sentence does; wrapped lines mostly do not.
  const bool wrapped =
      longLines >= kFewestLongLines && bestCount * 100 >= longLines * 55 && bestWithin * 2 >= bestCount;
  if (!wrapped && choice == ParagraphChoice::Auto) {
    if (AParagraphALine(lengths, within, longLines)) {
      style.kind = ParagraphKind::OnePerLine;
      style.plainText = true;
      style.indented = blankLines * 2 < textLines;  // not a blank line after each paragraph
    }
    return style;
  }
  style.kind = ParagraphKind::Wrapped;
  style.indented = indentedLines > blankLines;
  style.width = kDefaultWidth;
  if (wrapped) {
    // The longest line of the band is the width.
    style.width = bestTop;
    while (style.width > bestTop - bestTop / 4 && lengths[style.width] == 0) --style.width;
  }
  return style;
}

ParagraphWriter::ParagraphWriter(ParagraphStyle style, const HyphenatedWords* words, bool wellFormedText,
                                 MarkPlaces* places)
    : style_(style), words_(words), shortBelow_(style.width - style.width / 4), checked_(wellFormedText) {
  if (style.kind == ParagraphKind::OnePerLine && !style.plainText) marked_ = std::make_unique<MarkedLines>(places);
}

ParagraphWriter::~ParagraphWriter() = default;
ParagraphWriter::ParagraphWriter(ParagraphWriter&&) noexcept = default;

void ParagraphWriter::AppendPage(std::string& out, std::string_view text, std::span<const Heading> headings,
                                 std::span<const Mark> marks) {
  headings_.insert(headings_.end(), headings.begin(), headings.end());
  if (marked_) marked_->Add(marks);
  page_ = text;
  topOnPage_ = false;
  // Checked once a page; the pieces of a page (and what is held over from the one
  // before) are then escaped unchecked, as long as every page so far was well-formed.
  wellFormed_ = wellFormed_ && (checked_ || WholeWellFormedUtf8(text));
  if (style_.kind == ParagraphKind::Wrapped) {
    AppendParagraphs(out, text);
  } else if (style_.plainText) {
    out += "<div class=\"text\">\n";
    AppendLines(out, text);
    EndStanza(out, true);
    out += "</div>\n";
  } else {
    AppendLines(out, text);
    if (marked_) marked_->EndPage(out);
  }
  offset_ += text.size();
}

void ParagraphWriter::AppendLines(std::string& out, std::string_view text) {
  const std::uint64_t pageEnd = offset_ + text.size();
  std::size_t at = inHeading_ ? LinesOfHeading(out, text, 0) : 0;
  while (!headings_.empty() && headings_.front().offset < pageEnd) {
    const std::size_t start =
        static_cast<std::size_t>(std::max<std::uint64_t>(headings_.front().offset, offset_ + at) - offset_);
    AppendLinesOfText(out, text.substr(at, start - at));
    EndStanza(out, false);
    if (marked_) marked_->Heading(out, offset_ + start, headings_.front().offset + headings_.front().size);
    StartHeading();
    at = LinesOfHeading(out, text, start);
  }
  AppendLinesOfText(out, text.substr(at));
}

void ParagraphWriter::AppendLinesOfText(std::string& out, std::string_view text) {
  if (style_.kind == ParagraphKind::OnePerLine) return AppendParagraphLines(out, text);
  if (text.empty()) return;
  out += "<p class=\"text\">";
  AppendPageText(out, text, wellFormed_);
  out += "</p>\n";
}

void ParagraphWriter::AppendParagraphLines(std::string& out, std::string_view text) {
  if (marked_) {
    marked_->Lines(out, text, offset_ + static_cast<std::uint64_t>(text.data() - page_.data()), wellFormed_);
    return;
  }
  std::size_t at = 0;
  if (afterCr_ && !text.empty() && text[0] == '\n') at = 1;
  afterCr_ = false;
  while (at < text.size()) {
    const std::size_t cr = text.find('\r', at);
    const bool ends = cr != std::string_view::npos;
    ParagraphLine(out, text.substr(at, (ends ? cr : text.size()) - at), ends);
    if (!ends) break;
    at = cr + 1;
    if (at == text.size()) afterCr_ = true;
    if (at < text.size() && text[at] == '\n') ++at;
  }
}

// A line its own <p>; one that a page break cut goes on in a <p class="cont">.
void ParagraphWriter::ParagraphLine(std::string& out, std::string_view line, bool ends) {
  if (stanzaLineCut_) {
    // The rest of a stanza's line that a page break cut.
    if (!stanzaOpen_) AppendStanzaLine(out, {}, false);
    AppendXmlText(out, ends ? TrimEnd(line) : line, wellFormed_);
    stanzaLineCut_ = !ends;
    return;
  }
  if (style_.plainText && !lineCut_) {
    if (!held_.empty()) {
      held_ += line;
      line = carried_.assign(held_);
      held_.clear();
    }
    // The page indents a paragraph itself; blank lines between paragraphs are counted.
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
    if (ends) line = TrimEnd(line);
    if (line.empty()) {
      if (ends) EndStanza(out, false);
      blanks_ += ends && textSince_;
      return;
    }
    // What a page break leaves of a line that may yet be a scene break waits for the rest.
    if (!ends && line.size() <= kMostHeld && IsSceneBreak(line, 0)) {
      held_.assign(line);
      return;
    }
    if (ends && IsSceneBreak(line)) {
      EndStanza(out, false);
      out += "<hr class=\"scene\"/>\n";
      blanks_ = 0;
      textSince_ = false;
      return;
    }
    if (StanzaLine(out, line, ends)) return;
  }
  if (!line.empty()) {
    const bool gap = !lineCut_ && (blanks_ >= 2 || (style_.indented && blanks_ >= 1));
    out += lineCut_ ? "<p class=\"cont\">" : gap ? "<p class=\"gap\">" : "<p>";
    AppendXmlText(out, line, wellFormed_);
    out += "</p>\n";
    blanks_ = 0;
    textSince_ = true;
  }
  lineCut_ = !ends && (lineCut_ || !line.empty());
}

// A plain-text book's line (trimmed, not blank) that may be verse is held, or goes on
// with the stanza begun; whether held lines make a stanza is told once there are enough
// of them, or their run ends, or the page does. Any other line ends the run; false then.
bool ParagraphWriter::StanzaLine(std::string& out, std::string_view line, bool ends) {
  // A line that ends with a full stop ends prose more often than it begins a stanza.
  const bool begins = !inStanza_ && stanzaHeld_ == 0;
  if (!MayBeVerse(line, Characters(line)) || (begins && ends && line.back() == '.')) {
    EndStanza(out, false);
    return false;
  }
  const bool gap = blanks_ >= 2 || (style_.indented && blanks_ >= 1);
  blanks_ = 0;
  textSince_ = true;
  if (inStanza_) {
    AppendStanzaLine(out, line, true);
    stanzaLineCut_ = !ends;
    return true;
  }
  if (stanzaHeld_ == 0) stanzaGap_ = gap;
  stanza_[stanzaHeld_++].assign(line);
  stanzaPartial_ = !ends;
  if (stanzaHeld_ == kStanzaLines && ends) {
    if (HeldIsStanza(kStanzaLines)) {
      WriteStanza(out);
    } else {
      WriteHeldLines(out, 1);  // the first line is a paragraph; the next two may yet begin a stanza
    }
  }
  return true;
}

// Enough held lines, most of them not ending as a prose paragraph does, and long enough
// on average not to be a list's items.
bool ParagraphWriter::HeldIsStanza(std::size_t fewest) const noexcept {
  if (stanzaHeld_ < fewest) return false;
  std::size_t characters = 0, sentences = 0;
  for (std::size_t i = 0; i < stanzaHeld_; ++i) {
    characters += Characters(stanza_[i]);
    sentences += !(stanzaPartial_ && i + 1 == stanzaHeld_) && EndsSentence(Last(stanza_[i]));
  }
  return sentences * 2 <= stanzaHeld_ && characters >= kShortestVerseMean * stanzaHeld_;
}

void ParagraphWriter::WriteStanza(std::string& out) {
  out += stanzaGap_ ? "<p class=\"gap verse\">" : "<p class=\"verse\">";
  stanzaOpen_ = inStanza_ = true;
  for (std::size_t i = 0; i < stanzaHeld_; ++i) AppendStanzaLine(out, stanza_[i], i > 0);
  stanzaLineCut_ = stanzaPartial_;
  stanzaHeld_ = 0;
  stanzaPartial_ = false;
}

// The first `count` held lines as paragraphs of their own; the last of them, where the
// page's end cut it, goes on in a <p class="cont">.
void ParagraphWriter::WriteHeldLines(std::string& out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out += i == 0 && stanzaGap_ ? "<p class=\"gap\">" : "<p>";
    AppendXmlText(out, stanza_[i], wellFormed_);
    out += "</p>\n";
  }
  std::rotate(stanza_.begin(), stanza_.begin() + static_cast<std::ptrdiff_t>(count), stanza_.end());
  stanzaHeld_ -= count;
  stanzaGap_ = false;
  if (stanzaHeld_ == 0) {
    lineCut_ = stanzaPartial_;
    stanzaPartial_ = false;
  }
}

// A line of the stanza begun: after a line break, or first in its <p> on a new page.
void ParagraphWriter::AppendStanzaLine(std::string& out, std::string_view line, bool newLine) {
  if (!stanzaOpen_) {
    out += "<p class=\"cont verse\">";
    stanzaOpen_ = true;
  } else if (newLine) {
    out += "<br/>\n";
  }
  AppendXmlText(out, line, wellFormed_);
}

// The run of short lines ends, or the page does: held lines are told a stanza or not
// (at a page's end from two lines, as what follows is not seen), and the stanza's <p>
// closes; past a page's end the stanza may go on.
void ParagraphWriter::EndStanza(std::string& out, bool pageEnds) {
  if (stanzaHeld_ > 0) {
    if (HeldIsStanza(pageEnds ? 2 : kStanzaLines)) {
      WriteStanza(out);
    } else {
      WriteHeldLines(out, stanzaHeld_);
    }
  }
  if (stanzaOpen_) {
    out += "</p>\n";
    stanzaOpen_ = false;
  }
  if (!pageEnds) inStanza_ = false;
}

std::size_t ParagraphWriter::LinesOfHeading(std::string& out, std::string_view text, std::size_t at) {
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(headingEnd_ - offset_, text.size()));
  while (at < end) {
    std::size_t lineEnd = text.find('\r', at);
    if (lineEnd > end) lineEnd = end;
    HeadingLine(out, text.substr(at, lineEnd - at), lineEnd < end, offset_ + lineEnd);
    at = lineEnd < end ? lineEnd + 1 : end;
    if (at < end && text[at] == '\n') ++at;
  }
  if (offset_ + end < headingEnd_) {  // the heading goes on on the next page
    CloseHeading(out);
    return end;
  }
  EndHeading(out);
  // Its line end is the heading's too.
  at = end;
  if (at < text.size() && text[at] == '\r') ++at;
  if (at < text.size() && text[at] == '\n') ++at;
  inLine_ = false;
  return at;
}

void ParagraphWriter::StartHeading() {
  const Heading& heading = headings_.front();
  headingEnd_ = heading.offset + heading.size;
  headingLevel_ = heading.level;
  headingId_ = next_++;
  headings_.pop_front();
  headingLines_ = 0;
  inHeading_ = true;
}

void ParagraphWriter::HeadingLine(std::string& out, std::string_view line, bool ends, std::uint64_t end) {
  const std::string_view content = TrimEnd(line.substr(std::min(line.size(), line.find_first_not_of(" \t"))));
  if (!content.empty()) {
    if (!headingOpen_) {
      // A chapter below a part is an <h3> where the part's <h2> stands on the page above
      // it; at the top of a page it is an <h2>, so that no level is skipped.
      headingTag_ = headingLevel_ <= 1 || !topOnPage_ ? "h2" : "h3";
      topOnPage_ = topOnPage_ || headingLevel_ <= 1;
      out += '<';
      out += headingTag_;
      if (headingId_ != kNoId) {
        out += " id=\"h";
        out += std::to_string(headingId_);
        out += "\">";
      } else {
        out += " class=\"cont\">";
      }
      headingOpen_ = true;
      headingId_ = kNoId;
    } else if (!inLine_ && headingLines_ > 0) {
      out += "<br/>\n";
    }
    AppendXmlText(out, content, wellFormed_);
    ++headingLines_;
  }
  inLine_ = !ends;
  if (ends && end >= headingEnd_) EndHeading(out);
}

void ParagraphWriter::CloseHeading(std::string& out) {
  if (!headingOpen_) return;
  out += "</";
  out += headingTag_;
  out += ">\n";
  headingOpen_ = false;
}

void ParagraphWriter::EndHeading(std::string& out) {
  CloseHeading(out);
  inHeading_ = inParagraph_ = lastShort_ = lastHyphen_ = verseSoFar_ = textSince_ = false;
  afterHeading_ = true;
  headingId_ = kNoId;
  blanks_ = 0;
}

void ParagraphWriter::AppendParagraphs(std::string& out, std::string_view text) {
  out += "<div class=\"text\">\n";
  open_ = false;
  std::size_t from = 0;
  if (afterCr_ && !text.empty() && text[0] == '\n') from = 1;
  afterCr_ = false;
  while (from < text.size()) {
    // The line's end, characters and whether it holds anything to escape, in one look.
    line_ = scan::ScanLine(text.data() + from, text.size() - from);
    scanned_ = true;
    const std::size_t end = from + line_.end;
    const bool cr = end < text.size();
    std::string_view line = text.substr(from, end - from);
    std::uint64_t start = offset_ + from;
    if (!held_.empty()) {
      held_ += line;
      line = carried_.assign(held_);
      held_.clear();
      start = heldStart_;
      scanned_ = false;
    }
    // What a page break leaves of a line that may yet be a scene break waits for the rest.
    if (!cr && !inLine_ && !inHeading_ && line.size() <= kMostHeld && IsSceneBreak(line, 0)) {
      held_.assign(line);
      heldStart_ = start;
      break;
    }
    // A heading starts at its line.
    if (!inLine_ && !inHeading_ && !headings_.empty() && headings_.front().offset <= start) {
      CloseParagraph(out);
      StartHeading();
    }
    if (inHeading_) {
      HeadingLine(out, line, cr, offset_ + end);
    } else {
      Line(out, line, cr);
    }
    if (!cr) break;
    from = end + 1;
    if (from == text.size()) afterCr_ = true;
    if (from < text.size() && text[from] == '\n') ++from;
  }
  CloseParagraph(out);
  CloseHeading(out);
  out += "</div>\n";
}

void ParagraphWriter::Line(std::string& out, std::string_view line, bool ends) {
  if (inLine_) {
    // The rest of a line that the page break cut.
    if (!open_) OpenParagraph(out, "cont");
    lineCharacters_ += LineCharacters(line);
    EndOrHold(out, ends ? TrimEnd(line) : line, ends);
    return;
  }
  const std::size_t blanks = line.find_first_not_of(" \t");
  if (blanks == std::string_view::npos) {
    if (!ends) {
      indent_ += IndentOf(line);  // the indent of a line that the next page goes on with
      return;
    }
    CloseParagraph(out);
    inParagraph_ = false;
    ++blanks_;
    indent_ = 0;
    return;
  }
  indent_ += IndentOf(line.substr(0, blanks));
  StartLine(out, line.substr(blanks), ends);
}

void ParagraphWriter::StartLine(std::string& out, std::string_view content, bool ends) {
  const std::size_t indent = indent_;
  indent_ = 0;
  if (ends) content = TrimEnd(content);
  if (ends && IsSceneBreak(content)) {
    CloseParagraph(out);
    out += "<hr class=\"scene\"/>\n";
    inParagraph_ = lastShort_ = lastHyphen_ = afterHeading_ = false;
    blanks_ = 0;
    return;
  }
  lineCharacters_ = indent + LineCharacters(content);
  const bool shortLine = ends && lineCharacters_ < shortBelow_;
  const bool startsSmall = IsSmallLetter(First(content));
  // Short lines indented alike are lines of verse, not paragraphs of a line each.
  const bool verse = shortLine && lastShort_ && verseSoFar_ && indent == lastIndent_;
  const bool marked = blanks_ > 0 || (indent >= 2 && !verse) || IsDialogue(content);
  // A line joins the paragraph that goes on unless something marks a new one, or the
  // line before was short: then it ended the paragraph, unless it ended softly before a
  // small letter, and a short line after it is the next line of verse.
  enum { Join, NextLine, NewParagraph } how = NewParagraph;
  if (inParagraph_ && !marked) {
    if (!lastShort_ || (lastSoft_ && startsSmall)) {
      how = Join;
    } else if (shortLine && verseSoFar_) {
      how = NextLine;
    }
  }
  if (how == NewParagraph) {
    CloseParagraph(out);
    OpenParagraph(out, blanks_ >= 2 || (style_.indented && blanks_ >= 1) ? "gap" : "");
    // An indented block of short lines right after a heading is its epigraph.
    epigraph_ = afterHeading_ && indent >= kEpigraphIndent;
    afterHeading_ = false;
  } else if (!open_) {
    OpenParagraph(out, "cont");
    if (how == NextLine) MarkVerse(out);
  } else if (how == NextLine) {
    MarkVerse(out);
    if (lastHyphen_) out += '-';
    out += "<br/>\n";
  } else if (lastHyphen_) {
    // A word split at the line end loses its hyphen; one written with it keeps it.
    const std::string_view after = LeadingWord(content);
    bool keep = !startsSmall || std::ranges::find(kHyphenatedAfter, after) != std::end(kHyphenatedAfter) ||
                std::ranges::find(kHyphenatedBefore, lastWord_) != std::end(kHyphenatedBefore);
    if (!keep && words_) {
      joined_.assign(lastWord_).append(1, '-').append(after);
      keep = words_->Contains(joined_);
    }
    if (keep) out += '-';
  } else if (!lastDash_) {
    out += ' ';
  }
  lastHyphen_ = false;
  lastIndent_ = indent;
  verseSoFar_ = how != Join && shortLine;
  inParagraph_ = true;
  blanks_ = 0;
  EndOrHold(out, content, ends);
}

void ParagraphWriter::EndOrHold(std::string& out, std::string_view content, bool ends) {
  inLine_ = !ends;
  if (!ends) {
    AppendLineText(out, content);
    return;
  }
  // A hyphen after a letter at the line's end waits for the next line to tell whether
  // the word keeps it.
  const char32_t last = content.empty() ? U' ' : Last(content);
  lastHyphen_ = last == '-' && content.size() > 1 && IsLetter(Last(content.substr(0, content.size() - 1)));
  if (lastHyphen_) {
    content.remove_suffix(1);
    lastWord_.assign(TrailingWord(content));
  }
  AppendLineText(out, content);
  lastShort_ = lineCharacters_ < shortBelow_;
  lastSoft_ = IsSmallLetter(last) || last == ',' || last == ';' || last == ':' || last == ')';
  // A dash right after a word joins the next line without a blank: "слово—\nслово".
  lastDash_ = (last == kEmDash || last == kEnDash) && content.size() > 3 && !IsSpaceOrTab(content[content.size() - 4]);
}

std::size_t ParagraphWriter::LineCharacters(std::string_view part) const noexcept {
  return scanned_ ? line_.characters - (line_.end - part.size()) : Characters(part);
}

void ParagraphWriter::AppendLineText(std::string& out, std::string_view part) {
  if (scanned_ && line_.plain && wellFormed_) {
    out.append(part);
  } else {
    AppendXmlText(out, part, wellFormed_);
  }
}

void ParagraphWriter::CloseParagraph(std::string& out) {
  if (!open_) return;
  if (lastHyphen_) out += '-';
  lastHyphen_ = false;
  out += "</p>\n";
  open_ = false;
}

// The paragraph open on this page, whose lines stand as lines, is set as verse, or as an
// epigraph: its class is put into its tag, before its first line.
void ParagraphWriter::MarkVerse(std::string& out) {
  if (verse_) return;
  verse_ = true;
  const std::string_view kind = epigraph_ ? "epigraph" : "verse";
  constexpr std::string_view kClass = " class=\"";
  // What follows the class's place (the paragraph's text so far) is put back after it,
  // rather than by std::string::insert, of which GCC 12 warns wrongly at -O3.
  const std::size_t at = out[openAt_] == '>' ? openAt_ : out.find('"', openAt_ + kClass.size());
  spare_.assign(out, at);
  out.resize(at);
  if (at == openAt_) {
    out += kClass;
    out += kind;
    out += '"';
  } else {
    out += ' ';
    out += kind;
  }
  out += spare_;
}

void ParagraphWriter::OpenParagraph(std::string& out, std::string_view className) {
  openAt_ = out.size() + 2;  // after "<p"
  verse_ = false;
  if (className.empty()) {
    out += "<p>";
  } else {
    out += "<p class=\"";
    out += className;
    out += "\">";
  }
  open_ = true;
}

}  // namespace folian
