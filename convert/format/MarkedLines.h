#pragma once
// The markup of a book's lines of a paragraph each with their marks (Marks.h), page
// after page: each line a <p> (of its kind: a verse line, an author line, a subtitle; a
// table's cell a <td>), within the blocks its marks open (a poem, a stanza, an epigraph,
// a cite, a note, a table's row), with its inline markup (emphasis, links, notes'
// references, images). Every element opened on a page is closed on it: one that a page
// break cuts opens again on the next page (a paragraph there of class "cont"). Pure text
// in, text out.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Marks.h"

namespace folian {

// Where the pages' links lead, as a format tells it: the targets of the book's links and
// the files they stand in.
class MarkPlaces {
 public:
  virtual ~MarkPlaces() = default;
  virtual const LinkTargets* Targets() const noexcept = 0;
  // The file that target `index` stands in, and the one that its first reference does;
  // empty where it is not known (a link to it is then text).
  virtual std::string TargetFile(std::size_t index) const = 0;
  virtual std::string ReferenceFile(std::size_t index) const = 0;
  // The first reference to target `index` is written on the page being built; the id of
  // target `index` (one that is no note) is.
  virtual void Referenced(std::size_t /*index*/) {}
  virtual void Anchored(std::size_t /*index*/) {}
  // Where the book's image with `id` is, from the page; empty for none.
  virtual std::string ImageFile(std::string_view /*id*/) const { return {}; }
  // The pages are an EPUB's content documents: notes and their references say so.
  virtual bool Epub() const noexcept { return false; }
};

class MarkedLines {
 public:
  // `places`, where given, must outlive this.
  explicit MarkedLines(MarkPlaces* places) noexcept : places_(places) {}

  // The marks of the next page, after those given before, in order.
  void Add(std::span<const Mark> marks);
  // The markup of `text`, lines of the joined text that start at `offset`, with the marks
  // that stand within it (or at its end, those that end there).
  void Lines(std::string& out, std::string_view text, std::uint64_t offset, bool wellFormed);
  // A heading stands from `start` to `end` of the text: the marks within it are not shown
  // (but the ids of targets), and no paragraph is open around it.
  void Heading(std::string& out, std::uint64_t start, std::uint64_t end);
  // The page ends: every element open closes, to open again on the next page.
  void EndPage(std::string& out);

 private:
  // A mark open: the markup that opens it (first, and again on a later page or line),
  // and that closes it, where it has any.
  struct Open {
    MarkKind kind;
    std::string first, again;
    std::string_view close;
    bool shown = false;  // open in the markup now
  };

  void Apply(std::string& out, const Mark& mark);
  void Begin(const Mark& mark);
  void Text(std::string& out, std::string_view text, bool wellFormed);
  void OpenUpTo(std::string& out);
  void CloseParagraph(std::string& out);
  void CloseTo(std::string& out, std::size_t depth);
  void Point(std::string& out, const Mark& mark);
  std::string LinkOpen(const Mark& mark, bool first);

  MarkPlaces* places_;
  std::deque<Mark> marks_;  // given and not shown yet
  std::vector<Open> open_;  // outermost first
  std::size_t shown_ = 0;   // of open_, those whose markup is open (a prefix)
  bool paragraph_ = false;  // a <p> (or cell) is open, after shown_ marks at paragraphAt_
  std::size_t paragraphAt_ = 0;
  std::string_view paragraphClose_;
  bool lineCut_ = false;                     // the line that the last page ended in goes on
  bool lineText_ = false;                    // the line begun has text
  bool cellText_ = false;                    // the cell begun has text
  std::string pending_;                      // ids and links that go into the next paragraph's start
  std::vector<std::size_t> pendingAnchors_;  // the targets whose ids are among them
  std::uint64_t skipFrom_ = 0, skipTo_ = 0;  // a heading's marks are not shown
  std::size_t skipped_ = 0;                  // marks open within it
};

}  // namespace folian
