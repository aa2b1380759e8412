#pragma once
// A reader: all that the conversion run knows of one kind of book. It reads the book
// twice: once through, before any page, for the length of its text, its structure (for a
// format that shows it) and any failure of its encoding; then page by page. A page is a
// share of the book's text, which a reader gives exactly as the pages take it (lines
// ended by CR LF), whatever the book's own form; its structure (headings with their
// levels and titles, the way its lines make paragraphs, its language) goes with it as
// BookInfo, for the format. Memory stays bounded: the text is read in pieces. Each reader
// is one file of this folder, made by one line of MakeBookReader.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Encodings.h"
#include "Marks.h"
#include "Os.h"
#include "PageBreak.h"
#include "PageFormat.h"

namespace folian {

// What the first pass tells whoever drives the run, as it finds it (ConversionHost is
// one).
class ReadingHost {
 public:
  virtual ~ReadingHost() = default;
  // A zero byte ends the book's text at byte `offset` of the file: the `after` bytes
  // after it are not converted (unknown for standard input, whose rest is not read).
  virtual void BookEndsAtZeroByte(std::uint64_t /*offset*/, std::optional<std::uint64_t> /*after*/) {}
  // The language that the pages mark (a BCP 47 tag), as given or told from the book's
  // text; only with a format that marks it.
  virtual void BookLanguage(std::string_view /*language*/) {}
  // How the book's lines make its paragraphs, as asked for or told from its text; only
  // with a format that shows them.
  virtual void BookParagraphs(const ParagraphStyle& /*style*/) {}
  // An image of the book, which it names `id`, is left out of the pages, and why; only
  // with a format that shows images.
  virtual void ImageLeftOut(std::string_view /*id*/, std::string_view /*reason*/) {}
  // The images that the pages show, each with the file it is written to; only with a
  // format that shows images, once the book is read through.
  virtual void ImagesKept(std::span<const BookImage> /*images*/) {}
  // The title (and the author, empty for none) that a plain-text book's first lines give,
  // which its pages show; only with a format that shows the book's structure.
  virtual void BookTitle(std::string_view /*title*/, std::string_view /*author*/) {}
};

// What a run asks of the reading.
struct ReadingOptions {
  const PageFormat* format = nullptr;
  std::size_t pageLength = 0;
  BreakRule breakRule = BreakRule::Exact;
  std::string bookName;  // as pages show it
  std::string language;  // empty: told from the text
  ParagraphChoice paragraphs = ParagraphChoice::Auto;
  std::string bookList;
  // Chooses the encoding of a book of plain text from its opened file (see
  // ConversionOptions::encoding); Windows-1251 when empty.
  std::function<Encoding(ByteReader& file)> encoding;
};

// A page's share of the book: its text, the headings that start in it, and its marks:
// those before its end, and the ends of marks at its end.
struct PageText {
  std::string_view text;
  std::span<const Heading> headings;
  std::span<const Mark> marks{};
};

// The pages' texts, cut from the book's text in order, each as the format takes it.
class PageTexts {
 public:
  virtual ~PageTexts() = default;
  // The next page's; its text empty past the end of the text (a book that became
  // shorter).
  virtual PageText Next() = 0;
};

// The first pass's count: the pages, and the page length they are cut at (no more than
// the book's text holds).
struct BookCount {
  int pages = 0;
  std::size_t pageLength = 0;
};

class BookReader {
 public:
  virtual ~BookReader() = default;
  // The first pass: reads the book through and says what it found to `host`. Returns the
  // pages as `options` cut them; Info() then describes the book.
  virtual BookCount Count(ReadingHost& host) = 0;
  virtual const BookInfo& Info() const noexcept = 0;
  // The second pass, after Count: the pages' texts.
  virtual std::unique_ptr<PageTexts> Pages() = 0;
  // Lets the book go: no page is cut after.
  virtual void Close() noexcept = 0;
};

// The reader for the book in `file`, which it holds until Close; the encoding is chosen
// (ReadingOptions::encoding) as it is made.
std::unique_ptr<BookReader> MakeBookReader(std::unique_ptr<os::InputFile> file, const ReadingOptions& options);

}  // namespace folian
