#pragma once
// A FictionBook 2 document read as the text its pages take, through Expat, as it is
// read: every paragraph, verse line, subtitle, author line and title line of its bodies
// a line of UTF-8 ended by CR LF, an empty line for each <empty-line/> and between
// sections, stanzas and poems; the description and the images (<binary>) are no text,
// though the first pass keeps the images where it is asked to (BookImages).
// The first time it is read through, it also keeps what the document says of itself:
// its title, authors, language, annotation, genres, series, translators and id, and the
// title of each section as a heading at its depth; and the text itself, in a file
// without a name in the temporary folder, which the passes after read instead of parsing
// the document again (where the file cannot be made or written, they parse it again).
// Asked to, it keeps the finer structure of the text too: marks (Marks.h) of its poems,
// stanzas, verse lines, epigraphs, cites, tables, inline markup, links, notes and
// images, written to a file of their own as they are made; the cells of a table are
// lines of text as paragraphs are. Memory stays bounded: the document is parsed a piece
// at a time, a few pieces ahead of the text asked for, on a thread of its own; a
// paragraph of any length is handed on as it is parsed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BookImages.h"
#include "ByteReader.h"
#include "Headings.h"
#include "Marks.h"
#include "Os.h"
#include "PagePipeline.h"

namespace folian {

// What a FictionBook says of itself, from its description.
struct FictionBookFacts {
  std::string title;                 // book-title
  std::vector<std::string> authors;  // each as "First Middle Last", or the nickname
  std::string language;              // a BCP 47 tag made of `lang` ("rus" is "ru"); empty where none or unknown
  std::string annotation;  // its paragraphs, blanks made single, one a line (LF), at most kMostAnnotationBytes
  std::vector<std::string> genres;
  std::vector<std::string> translators;  // named as the authors are
  std::string series;                    // the name of the first sequence
  std::string seriesNumber;              // its number, digits alone; empty where none or another
  std::string id;                        // document-info's, as it stands
  std::string cover;                     // the id of its cover image (coverpage), without the "#"
};

// What a first pass keeps besides the text, the facts and the headings: the marks
// (Marks.h) and the targets of the links; the images (FictionBookText::TakeImages).
struct FictionBookKeeps {
  bool marks = false;
  bool images = false;
};

// What the facts keep at most: the annotation's bytes (cut at a character), the names of
// each list, and the bytes of any other field; a description beyond them costs no memory.
inline constexpr std::size_t kMostAnnotationBytes = 4096;
inline constexpr std::size_t kMostNames = 64;
inline constexpr std::size_t kMostFieldBytes = 64 * 1024;

class FictionBookText final : public ByteReader {
 public:
  // `document` is the FictionBook's bytes, `name` the book's name for messages. A
  // malformed document throws, naming the book, its line and column and the parser's
  // message. `keep` says what the first pass keeps besides the text, facts and headings.
  FictionBookText(ByteReader& document, std::string name, FictionBookKeeps keep = {});
  ~FictionBookText() override;
  FictionBookText(const FictionBookText&) = delete;
  FictionBookText& operator=(const FictionBookText&) = delete;

  std::size_t Read(char* buffer, std::size_t max) override;
  void Rewind() override;

  // Once the text was read through: what the description says, and the sections' titles
  // in the order of the text, at their offsets in it.
  const FictionBookFacts& Facts() const noexcept { return facts_; }
  const std::vector<Heading>& Headings() const noexcept { return headings_; }
  bool ReadThrough() const noexcept { return readThrough_; }
  // The images that the first pass kept, handed over once it read the document through;
  // null where it was not asked to keep them.
  std::unique_ptr<BookImages> TakeImages() noexcept { return std::move(images_); }
  // Once read through, with marks: the targets of its links (the run places them on
  // pages), and its marks in the order of the text, read from their start a piece at a
  // time (none where they could not be kept).
  LinkTargets& Targets() noexcept { return targets_; }
  bool RewindMarks() noexcept { return readThrough_ && marks_.Rewind(); }
  std::size_t ReadMarks(char* buffer, std::size_t max) { return marks_.Read(buffer, max, name_); }

 private:
  class Parser;
  void StartPass();

  ByteReader& document_;
  const std::string name_;
  FictionBookFacts facts_;
  std::vector<Heading> headings_;
  const bool keepImages_;
  std::unique_ptr<BookImages> images_;
  const bool keepMarks_;
  bool readThrough_ = false;
  LinkTargets targets_;
  os::ScratchFile marks_;
  // The text of the first pass, which later passes read instead of parsing again.
  os::ScratchFile scratch_;
  bool fromScratch_ = false;
  std::unique_ptr<Parser> parser_;
  // The pieces of text that the parser makes ahead, on the pipeline's worker, while the
  // pieces before are read; null once the document is parsed through.
  std::unique_ptr<PagePipeline<std::string>> parsing_;
  std::string_view unread_;  // of the piece read last
};

// Whether the bytes that `document` starts with are a FictionBook: an XML document whose
// root element is FictionBook in the FictionBook 2 namespace. Leaves it rewound.
bool IsFictionBook(ByteReader& document);

}  // namespace folian
