#pragma once
// A page format: all that the conversion run knows of one kind of page. Each format is
// one file of this folder, listed once in PageFormats().
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "Headings.h"
#include "Marks.h"
#include "Paragraphs.h"
#include "Russiancodetables.h"

namespace folian {

// What a format writes: a file a page in a folder, with the contents beside them; or
// the whole book as one file (an archive), which the run names after the book.
enum class OutputKind { PageFiles, OneFile };

// The text a format's pages are made of, and what the page length counts in it: the
// book a character a byte (Windows-1251 for a Windows-1251 book; else bytes that
// BookInfo::toKoi8 brings to KOI8-R, MakeWmlText); or in UTF-8, a character a code point.
enum class TextKind { Bytes, Unicode };

// A page's bytes as a format builds them: in place in a buffer kept from page to page,
// or in a string.
class PageBytes {
 public:
  // At least `size` bytes to build in; SetSize says how many were used.
  char* Room(std::size_t size) {
    if (size > capacity_) {
      buffer_ = std::make_unique_for_overwrite<char[]>(size);
      capacity_ = size;
    }
    inString_ = false;
    return buffer_.get();
  }
  void SetSize(std::size_t size) noexcept { size_ = size; }
  // A string to build in instead (its storage is kept too).
  std::string& String() noexcept {
    inString_ = true;
    return string_;
  }
  std::string_view View() const noexcept { return inString_ ? string_ : std::string_view(buffer_.get(), size_); }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0, size_ = 0;
  std::string string_;
  bool inString_ = false;
};

// An image of the book (a FictionBook's <binary>) as its pages show it: the id the book
// names it by, and the file it is written to, beside the pages or in the book's file.
struct BookImage {
  std::string id;
  std::string file;  // "img1.jpg"
};

// The file of the image with `id` among `images`; empty for none.
inline std::string_view ImageFileOf(std::span<const BookImage> images, std::string_view id) noexcept {
  for (const BookImage& image : images)
    if (image.id == id) return image.file;
  return {};
}

// The media type of an image file by its name's end: "image/jpeg", "image/png",
// "image/gif".
inline std::string_view ImageMediaType(std::string_view file) noexcept {
  return file.ends_with(".png") ? "image/png" : file.ends_with(".gif") ? "image/gif" : "image/jpeg";
}

// Where the bytes of a book's images are read back from, for the files that hold them.
class BookImageBytes {
 public:
  virtual ~BookImageBytes() = default;
  // Image `index`'s bytes to `out`, a piece at a time, on the thread that writes files.
  virtual void Copy(std::size_t index, const std::function<void(std::string_view bytes)>& out) = 0;
  // Its size in bytes and its CRC-32, known without reading it back.
  virtual std::uint64_t Size(std::size_t index) const = 0;
  virtual std::uint32_t Crc32(std::size_t index) const = 0;
};

// The book that pages are made of, as they show it.
struct BookInfo {
  std::string_view name;      // as pages show it
  std::string_view language;  // a BCP 47 tag, where the format marks the language (MarksLanguage); else empty
  std::string_view bookList;  // the link from the book's folder to the list of books it is in; empty for none
  int pages = 0;
  // How its lines make paragraphs, where the format shows them (MarksParagraphs), and the
  // words it writes with a hyphen (null for none).
  ParagraphStyle paragraphs{};
  const HyphenatedWords* hyphenated = nullptr;
  // Its authors, where the book names them (a FictionBook's), each as it is shown.
  std::span<const std::string> authors{};
  // What else the book says of itself (a FictionBook's description), each empty where it
  // says nothing: its annotation (a paragraph a line), genres, translators, the series it
  // is in and its number there (digits), and its own identifier.
  std::string_view annotation{};
  std::span<const std::string> genres{}, translators{};
  std::string_view series{}, seriesNumber{};
  std::string_view id{};
  // Its images, where the book holds any that the format shows (a FictionBook's), in the
  // order of the book; a page finds an image's file by its id here.
  std::span<const BookImage> images{};
  // The file of its cover, one of `images`; empty for none.
  std::string_view cover{};
  // The images' bytes, where it has any.
  BookImageBytes* imageBytes = nullptr;
  // The targets of its links, where its marks have any (a FictionBook's), each with the
  // page it stands on where the format has pages; else null.
  const LinkTargets* targets = nullptr;
  // How many headings it has, where the format shows them; each comes with the page it
  // starts on (PageInfo).
  std::size_t headingCount = 0;
  // Its text is well-formed UTF-8 already (the run's Unicode text is: decoded from a code
  // page, or checked as it is read), so the pages need not check it again.
  bool wellFormedText = false;
  // For text of TextKind::Bytes, what brings its bytes to KOI8-R: WinToKOI for a
  // Windows-1251 book, null where they are KOI8-R already (MakeWmlText).
  const ByteMap* toKoi8 = &kWinToKOI;
};

// Which page is built: its number (from 0), of the book's pages, and the headings that
// start on it and its marks (PageText; where the format shows them), in order.
struct PageInfo {
  int number;
  const BookInfo& book;
  std::span<const Heading> headings{};
  std::span<const Mark> marks{};
};

// A book of a batch, as the batch's index lists it.
struct BatchBook {
  std::string name;      // as the reader sees it
  std::string folder;    // the book's folder, relative to the index
  int pages = 0;         // how many pages it has
  std::string language;  // the language its pages are marked with
};

// Builds one run's pages, in order, on the run's worker thread: what a page shows may
// depend on the pages before it (a paragraph that goes on).
class PageBuilder {
 public:
  virtual ~PageBuilder() = default;
  virtual void Build(PageBytes& page, const PageInfo& info, std::string_view text) = 0;
  // What the contents show of the page just built (PageFormat::ContentsNote).
  virtual void ContentsNote(std::string& note, const PageInfo& info, std::string_view text) = 0;
};

// What a format that writes one file is told of the book besides BookInfo.
struct BookFileFacts {
  std::int64_t modified = 0;  // when the book was last changed, in seconds since 1970 UTC
  std::string path;           // the file it makes, as messages name it
};

// A book written as one file: the bytes of its pages as the format's builder made them,
// in order, then its end; what it makes goes out in order through the function that it
// was made with.
class BookFile {
 public:
  virtual ~BookFile() = default;
  virtual void AddPage(std::string_view built) = 0;
  virtual void Finish() = 0;
};

class PageFormat {
 public:
  virtual ~PageFormat() = default;
  // How the command line names it: "wml", "xhtml".
  virtual std::string_view Name() const noexcept = 0;
  // Page N is the file "text" N and this: ".wml", ".html".
  virtual std::string_view Extension() const noexcept = 0;
  virtual TextKind Text() const noexcept = 0;
  // Whether the pages say what language the book is in; the run then tells it from the
  // start of the book's text, unless it is given, before the first page is built.
  virtual bool MarksLanguage() const noexcept { return false; }
  // Builds the page around `text`, its share of the joined book text. Called on the
  // run's worker thread, one page after another.
  virtual void Build(PageBytes& page, const PageInfo& info, std::string_view text) const = 0;
  // Whether the pages show the book's paragraphs and headings; the run then tells how
  // its lines make paragraphs from a sample of its text's start (unless it is told), and
  // finds its headings in a pass over its text, before the first page.
  virtual bool MarksParagraphs() const noexcept { return false; }
  // Whether the pages show the book's images (a FictionBook's), which are written beside
  // them or into the book's file.
  virtual bool ShowsImages() const noexcept { return false; }
  // The builder of a run's pages, which `book` must outlive; by default each page is
  // built by Build alone.
  virtual std::unique_ptr<PageBuilder> MakeBuilder(const BookInfo& book) const;

  // The file written besides the pages, as they are made (the contents): its name, or
  // empty where there is none. Then it is its head, an entry for each page in turn, and
  // its tail; what an entry shows of a page (its note) is taken from the page's text on
  // the worker thread.
  virtual std::string_view ContentsName() const noexcept { return {}; }
  virtual void ContentsNote(std::string& /*note*/, std::string_view /*text*/) const {}
  virtual void ContentsHead(std::string& /*out*/, const BookInfo& /*book*/) const {}
  virtual void ContentsEntry(std::string& /*out*/, const BookInfo& /*book*/, int /*number*/,
                             std::string_view /*note*/) const {}
  virtual void ContentsTail(std::string& /*out*/, const BookInfo& /*book*/) const {}

  // What it writes. A format of OneFile makes its file with MakeBookFile, the run hands
  // it the book in large pages (kOneFilePageLength characters, ending between words),
  // and Extension() ends the file's name.
  virtual OutputKind Output() const noexcept { return OutputKind::PageFiles; }
  virtual std::unique_ptr<BookFile> MakeBookFile(const BookInfo& /*book*/, const BookFileFacts& /*facts*/,
                                                 std::function<void(std::string_view bytes)> /*append*/) const {
    return nullptr;
  }

  // The index of a batch's books, which stands beside their folders: its file name, or
  // empty where the format has none; then the index itself.
  virtual std::string_view BatchIndexName() const noexcept { return {}; }
  virtual std::string BatchIndex(std::span<const BatchBook> /*books*/) const { return {}; }
};

// WML 1.1 decks in KOI8-R: the window's pages (WmlPage.h).
const PageFormat& WmlFormat() noexcept;
// The same decks made to keep the book's lines on a WAP browser: a "<br/>" at each line
// end, the card titled with the book's name and the page's number, and a Previous link
// (WmlPage.h). A variant of the WML format, which --wml-lines chooses; not in PageFormats().
const PageFormat& WmlLinesFormat() noexcept;
// Polyglot HTML5 documents (XHTML) in UTF-8 with their contents page (XhtmlPage.h).
const PageFormat& XhtmlFormat() noexcept;

// EPUB 3 books, one file each, a content document a chapter (EpubBook.cpp).
const PageFormat& EpubFormat() noexcept;

// The characters of the pages that a format of one file is handed.
inline constexpr std::size_t kOneFilePageLength = 32768;

// Every format, the first the default.
std::span<const PageFormat* const> PageFormats() noexcept;

}  // namespace folian
