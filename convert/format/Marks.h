#pragma once
// The finer structure of a book's text, beside it as headings are: marks that open and
// end at byte offsets of the joined text, so that the text itself (and every page of a
// format that shows none of it) stays as it is. A FictionBook has them; a plain-text
// book has none. Marks come in the order of the text, properly nested: one opened
// within another ends before it. Pure data and text, no files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folian {

enum class MarkKind : std::uint8_t {
  // Blocks, around whole lines.
  Poem,
  Stanza,
  Epigraph,
  Cite,
  Title,  // of a body, a poem, an epigraph or a note: one that is no heading
  Note,   // a note of a body of notes; its target is the note's id in the book
  Notes,  // a body of notes or comments
  Table,
  Row,
  // Lines: each makes the line it spans a paragraph of its kind (a cell, of its row).
  Verse,
  TextAuthor,
  Date,  // of a poem
  Subtitle,
  Cell,
  HeaderCell,
  // Within a line.
  Emphasis,
  Strong,
  Strikethrough,
  Sub,
  Sup,
  Code,
  Link,           // to an http or https address, its target
  InternalLink,   // to the element of the book with the id that is its target
  NoteReference,  // the same, said to be a note's reference
  // Points, which end where they open: an image (its target the id of the book's image)
  // and an element with an id that a link may lead to (its target).
  Image,
  Anchor,
  Count,
};

constexpr bool IsBlockMark(MarkKind kind) noexcept { return kind <= MarkKind::Row; }
constexpr bool IsLineMark(MarkKind kind) noexcept { return kind >= MarkKind::Verse && kind <= MarkKind::HeaderCell; }
constexpr bool IsPointMark(MarkKind kind) noexcept { return kind >= MarkKind::Image; }

struct Mark {
  std::uint64_t offset = 0;  // in the joined text, in bytes of its UTF-8
  MarkKind kind = MarkKind::Emphasis;
  bool end = false;  // ends the innermost mark open, of this kind; else opens one
  std::string target;
  std::string text;  // an image's: what the page says in its place; its record keeps kMostMarkText bytes of it
};

// Bytes of a mark's text that its record keeps at most: it is cut between characters.
inline constexpr std::size_t kMostMarkText = 200;

// The records a run keeps its marks in, one after another: a mark a record, small
// whatever the book (an image's text cut to kMostMarkText). AppendMark writes one;
// ReadMark takes one from the start of `bytes`, or says it needs more.
void AppendMark(std::string& out, const Mark& mark);
// The bytes of the record that `bytes` starts with (0 where they do not hold it whole);
// `mark` is then that mark. Records that are no marks throw.
std::size_t ReadMark(std::string_view bytes, Mark& mark);

// An element of the book that links lead to: its id in the book, where it starts, the
// first reference to it (kNowhere for none), whether it is a note, and the pages (or
// documents) of the two, once they are known.
struct LinkTarget {
  static constexpr std::uint64_t kNowhere = UINT64_MAX;
  std::string id;
  std::uint64_t offset = kNowhere, reference = kNowhere;
  bool note = false;
  int page = -1, referencePage = -1;
};

// The targets of a book's links, found by their ids in the book. Each has an id of the
// pages' own: "n" and its index; its first reference, "ref" and the same index.
class LinkTargets {
 public:
  // Sorted by id; each id once.
  explicit LinkTargets(std::vector<LinkTarget> targets = {});
  // The index of the target of `id`, where it is one that exists; else kNone.
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t Find(std::string_view id) const noexcept;
  const LinkTarget& operator[](std::size_t index) const noexcept { return targets_[index]; }
  std::vector<LinkTarget>& All() noexcept { return targets_; }
  std::size_t Size() const noexcept { return targets_.size(); }

 private:
  std::vector<LinkTarget> targets_;
};

// Whether `address` is one a page may link to: http or https, in any case.
bool IsWebAddress(std::string_view address) noexcept;

}  // namespace folian
