/*
 * Turns text and a queue of marks into XHTML, piece by piece. Lines walks the text and applies
 * each queued mark at its offset. Elements begun and not ended stand in open_, outermost first,
 * and shown_ is how many of them have their opening markup in the page. That markup is written
 * only once content needs it, so shown_ may lag behind the size of open_. A paragraph sits at
 * depth paragraphAt_, above the blocks and below the inline elements. At a page's end the markup
 * is closed but open_ is kept, so the next page opens the same elements again.
 */
#include "MarkedLines.h"

#include <algorithm>

#include "ByteScan.h"
#include "XhtmlPage.h"

namespace folian {
namespace {

// The markup of the marks that have no target, opening and closing.
struct Markup {
  std::string_view open, close;
};

// Kinds that fall to the default get empty markup: Begin fills in notes and links, and a line's
// mark shows only in the tag or class of its paragraph.
Markup MarkupOf(MarkKind kind) noexcept {
  switch (kind) {
    case MarkKind::Poem: return {"<div class=\"poem\">\n", "</div>\n"};
    case MarkKind::Stanza: return {"<div class=\"stanza\">\n", "</div>\n"};
    case MarkKind::Epigraph: return {"<blockquote class=\"epigraph\">\n", "</blockquote>\n"};
    case MarkKind::Cite: return {"<blockquote class=\"cite\">\n", "</blockquote>\n"};
    case MarkKind::Title: return {"<div class=\"title\">\n", "</div>\n"};
    case MarkKind::Notes: return {"<div class=\"notes\">\n", "</div>\n"};
    case MarkKind::Table: return {"<table>\n<tbody>\n", "</tbody>\n</table>\n"};
    case MarkKind::Row: return {"<tr>\n", "</tr>\n"};
    case MarkKind::Emphasis: return {"<em>", "</em>"};
    case MarkKind::Strong: return {"<strong>", "</strong>"};
    case MarkKind::Strikethrough: return {"<s>", "</s>"};
    case MarkKind::Sub: return {"<sub>", "</sub>"};
    case MarkKind::Sup: return {"<sup>", "</sup>"};
    case MarkKind::Code: return {"<code>", "</code>"};
    default: return {};
  }
}

// The class of a paragraph that a line's mark makes; empty for none.
std::string_view LineClass(MarkKind kind) noexcept {
  switch (kind) {
    case MarkKind::Verse: return "v";
    case MarkKind::TextAuthor: return "author";
    case MarkKind::Date: return "date";
    case MarkKind::Subtitle: return "subtitle";
    default: return {};
  }
}

bool IsInline(MarkKind kind) noexcept { return !IsBlockMark(kind) && !IsLineMark(kind); }

// Both ids come from the target's index alone, so a link and its target agree even when written in
// different pages: target 3 is n3 and its first reference ref3.
std::string TargetId(std::size_t index) { return "n" + std::to_string(index); }
std::string ReferenceId(std::size_t index) { return "ref" + std::to_string(index); }

}  // namespace

// Lines and Heading look only at the front of the queue, so marks must be added in the order of
// their offsets.
void MarkedLines::Add(std::span<const Mark> marks) { marks_.insert(marks_.end(), marks.begin(), marks.end()); }

void MarkedLines::Lines(std::string& out, std::string_view text, std::uint64_t offset, bool wellFormed) {
  const std::uint64_t end = offset + text.size();
  std::size_t at = 0;
  while (!marks_.empty()) {
    const Mark& mark = marks_.front();
    // At the very end of the piece only end marks are taken. With offset 100 and 20 bytes of text,
    // an end mark at 120 closes its element now, while a start mark at 120 waits for the next
    // call.
    if (mark.offset > end || (mark.offset == end && !mark.end)) break;
    // A mark that lies before the current place, such as one Heading left in the queue, is applied
    // here; without the maximum the subtraction would wrap around.
    const auto place = static_cast<std::size_t>(std::max(mark.offset, offset + at) - offset);
    Text(out, text.substr(at, place - at), wellFormed);
    at = place;
    const Mark taken = std::move(marks_.front());
    marks_.pop_front();
    Apply(out, taken);
  }
  Text(out, text.substr(at), wellFormed);
}

// Takes the marks before the heading and the end marks right at its start, so that elements ending
// there are closed first. Start marks at that offset stay queued and fall in the range that Apply
// skips. An empty range skips nothing.
void MarkedLines::Heading(std::string& out, std::uint64_t start, std::uint64_t end) {
  while (!marks_.empty() && (marks_.front().offset < start || (marks_.front().offset == start && marks_.front().end))) {
    const Mark taken = std::move(marks_.front());
    marks_.pop_front();
    Apply(out, taken);
  }
  CloseParagraph(out);
  skipFrom_ = start;
  skipTo_ = end;
  skipped_ = 0;
}

void MarkedLines::EndPage(std::string& out) {
  CloseParagraph(out);
  // Only the markup is closed: open_ keeps its entries and shown_ drops to 0, so the next content
  // writes their openings again.
  CloseTo(out, 0);
  // A line with text and no CR yet goes on in the next page, where its paragraph gets the class
  // cont. The flag also holds over a page that adds no text to the line.
  lineCut_ = lineCut_ || lineText_;
  lineText_ = false;
}

void MarkedLines::Apply(std::string& out, const Mark& mark) {
  // Within a heading only the ids of targets are kept, for the paragraph after it.
  if (mark.offset >= skipFrom_ && mark.offset <= skipTo_ && skipTo_ > skipFrom_ && mark.kind != MarkKind::Anchor) {
    if (!mark.end) {
      // Counts the starts passed over, so that as many ends are passed over too. An end met at
      // zero belongs to an element begun before the heading and must still close it.
      ++skipped_;
      return;
    }
    if (skipped_ > 0) {
      --skipped_;
      return;
    }
  }
  if (mark.end) {
    // An end mark closes the innermost open element whatever its own kind, so marks must nest
    // properly.
    if (open_.empty()) return;
    const MarkKind kind = open_.back().kind;
    if (!IsInline(kind)) {
      // An empty cell still stands in its row.
      if ((kind == MarkKind::Cell || kind == MarkKind::HeaderCell) && !cellText_) OpenUpTo(out);
      CloseParagraph(out);
    }
    CloseTo(out, open_.size() - 1);
    open_.pop_back();
    return;
  }
  if (IsPointMark(mark.kind)) {
    Point(out, mark);
    return;
  }
  if (!IsInline(mark.kind)) CloseParagraph(out);
  if (mark.kind == MarkKind::Cell || mark.kind == MarkKind::HeaderCell) cellText_ = false;
  Begin(mark);
}

// Prepares an element's markup without writing it. Its first opening may carry an id, while the
// one used after a page break or in a further paragraph does not, so an id is not repeated.
void MarkedLines::Begin(const Mark& mark) {
  Open open{mark.kind, {}, {}, {}};
  const Markup markup = MarkupOf(mark.kind);
  open.first = open.again = markup.open;
  open.close = markup.close;
  // Without places_ there are no targets, so every lookup gives kNone and the branches that use
  // places_ further on are not reached.
  const LinkTargets* targets = places_ ? places_->Targets() : nullptr;
  const bool epub = places_ && places_->Epub();
  switch (mark.kind) {
    case MarkKind::Note: {
      open.again = epub ? "<aside epub:type=\"footnote\">\n" : "<aside class=\"note\">\n";
      open.first = open.again;
      open.close = "</aside>\n";
      const std::size_t index = targets ? targets->Find(mark.target) : LinkTargets::kNone;
      if (index == LinkTargets::kNone) break;
      // The id goes in before the last two characters, the closing bracket and the line feed.
      open.first.insert(open.first.size() - 2, " id=\"" + TargetId(index) + "\"");
      // The note leads back to its first reference.
      if ((*targets)[index].reference == LinkTarget::kNowhere) break;
      const std::string file = places_->ReferenceFile(index);
      if (file.empty()) break;
      // Held in pending_ until a paragraph opens, since the link has to stand inside one.
      pending_ += "<a class=\"back\" href=\"";
      AppendXmlAttribute(pending_, file + "#" + ReferenceId(index));
      pending_ += "\">\xE2\x86\x91</a> ";  // ↑
      break;
    }
    case MarkKind::Link:
      open.first = "<a href=\"";
      AppendXmlAttribute(open.first, mark.target);
      open.first += "\">";
      open.again = open.first;
      open.close = "</a>";
      break;
    case MarkKind::InternalLink:
    case MarkKind::NoteReference: {
      const std::size_t index = targets ? targets->Find(mark.target) : LinkTargets::kNone;
      const std::string file = index == LinkTargets::kNone ? std::string() : places_->TargetFile(index);
      if (file.empty()) break;  // a link to nothing the pages show is text
      const LinkTarget& target = (*targets)[index];
      const bool note = mark.kind == MarkKind::NoteReference || target.note;
      std::string href;
      AppendXmlAttribute(href, file + "#" + TargetId(index));
      open.again = epub && note ? "<a epub:type=\"noteref\" href=\"" + href + "\""
                                : "<a href=\"" + href + "\"" + (note ? " class=\"noteref\"" : "");
      open.first = open.again;
      // Only the reference at the recorded offset gets the id, as the note's link back needs a
      // single place to lead to.
      if (mark.offset == target.reference) {
        open.first += " id=\"" + ReferenceId(index) + "\"";
        places_->Referenced(index);
      }
      open.first += '>';
      open.again += '>';
      open.close = "</a>";
      break;
    }
    default: break;
  }
  // An element left without markup is pushed too, because its end mark will pop an entry.
  open_.push_back(std::move(open));
}

void MarkedLines::Point(std::string& out, const Mark& mark) {
  const LinkTargets* targets = places_ ? places_->Targets() : nullptr;
  if (mark.kind == MarkKind::Anchor) {
    const std::size_t index = targets ? targets->Find(mark.target) : LinkTargets::kNone;
    // Only where a link leads to it; a note has its id on its block.
    if (index == LinkTargets::kNone || (*targets)[index].reference == LinkTarget::kNowhere || (*targets)[index].note)
      return;
    const std::string span = "<span id=\"" + TargetId(index) + "\"></span>";
    if (paragraph_) {
      OpenUpTo(out);
      out += span;
      places_->Anchored(index);
    } else {
      pending_ += span;
      // The anchor is reported only when its span is written, which may be in a later page than
      // the one where its mark was met.
      pendingAnchors_.push_back(index);
    }
    return;
  }
  const std::string file = places_ ? places_->ImageFile(mark.target) : std::string();
  if (file.empty()) return;
  // An image between paragraphs stands in one of its own.
  const bool own = !paragraph_;
  OpenUpTo(out);
  out += "<img src=\"";
  AppendXmlAttribute(out, file);
  out += "\" alt=\"";
  AppendXmlAttribute(out, mark.text);
  out += "\"/>";
  if (own) CloseParagraph(out);
}

void MarkedLines::Text(std::string& out, std::string_view text, bool wellFormed) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = at + scan::FindCrOrLf(text.data() + at, text.size() - at);
    if (end > at) {
      OpenUpTo(out);
      AppendXmlText(out, text.substr(at, end - at), wellFormed);
      lineText_ = cellText_ = true;
    }
    if (end == text.size()) break;
    // The CR alone ends the line and the LF is just passed over, so a CR LF split between two
    // pieces still ends it once. A blank line has no paragraph to close and writes nothing.
    if (text[end] == '\r') {
      CloseParagraph(out);
      lineCut_ = lineText_ = false;
    }
    at = end + 1;
  }
}

// Brings the page up to date with open_ before content is written: the blocks first, then the
// paragraph if none is open, then the inline elements within it.
void MarkedLines::OpenUpTo(std::string& out) {
  if (!paragraph_) {
    for (; shown_ < open_.size() && !IsInline(open_[shown_].kind); ++shown_) {
      out += open_[shown_].first;
      // From here on the element opens without its id.
      open_[shown_].first = open_[shown_].again;
    }
    // The paragraph takes the kind of the innermost line's mark.
    MarkKind line = MarkKind::Count;
    for (std::size_t i = shown_; i-- > 0;) {
      if (IsLineMark(open_[i].kind)) {
        line = open_[i].kind;
        break;
      }
    }
    const bool cell = line == MarkKind::Cell || line == MarkKind::HeaderCell;
    out += cell ? (line == MarkKind::Cell ? "<td" : "<th") : "<p";
    const std::string_view name = LineClass(line);
    if (!name.empty() || lineCut_) {
      out += " class=\"";
      out += name;
      // A verse carried over a page break gets "v cont", and a plain paragraph just "cont".
      if (lineCut_) out += name.empty() ? "cont" : " cont";
      out += '"';
    }
    out += '>';
    paragraphClose_ = cell ? (line == MarkKind::Cell ? "</td>\n" : "</th>\n") : "</p>\n";
    paragraph_ = true;
    // Entries from this depth up are inside the paragraph and must be closed before it.
    paragraphAt_ = shown_;
    out += pending_;
    pending_.clear();
    for (const std::size_t index : pendingAnchors_) places_->Anchored(index);
    pendingAnchors_.clear();
  }
  for (; shown_ < open_.size(); ++shown_) {
    out += open_[shown_].first;
    open_[shown_].first = open_[shown_].again;
  }
}

void MarkedLines::CloseParagraph(std::string& out) {
  if (!paragraph_) return;
  // Inline elements still open are closed here but stay in open_, so emphasis that spans two lines
  // is opened again in the second paragraph.
  CloseTo(out, paragraphAt_);
  out += paragraphClose_;
  paragraph_ = false;
}

// Closes from the innermost element outwards, with the paragraph in its turn. For a poem, a verse
// and emphasis, paragraphAt_ is 2 and shown_ 3: closing to 0 ends the emphasis, then at 2 the
// paragraph, then the verse, which has no markup, and the poem. Elements never shown get no
// closing markup.
void MarkedLines::CloseTo(std::string& out, std::size_t depth) {
  while (shown_ > depth) {
    if (paragraph_ && shown_ == paragraphAt_) {
      out += paragraphClose_;
      paragraph_ = false;
    }
    out += open_[--shown_].close;
  }
}

}  // namespace folian
