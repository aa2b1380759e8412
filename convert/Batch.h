#pragma once
// A run of one book or many, as a front end asks for it: one book into the host's
// folder; many each into its own subfolder of it, with the batch's index where the
// format has one. Around each book's conversion (ConversionRun.h) it chooses the book's
// encoding, keeps every book of the run from being replaced by a page, and tidies what
// an earlier, longer book left in the folder. What it does it tells the host.
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionRun.h"
#include "DetectEncoding.h"
#include "Encodings.h"
#include "PageBreak.h"
#include "PageFormat.h"
#include "PageWriter.h"

namespace folian {

// Everything a run needs; the defaults are the window's run.
struct RunOptions {
  // Characters of the joined book text per page (ConversionOptions::pageLength).
  std::size_t pageLength = PageLength;
  BreakRule breakRule = BreakRule::Exact;
  // The pages' format; it must outlive the run.
  const PageFormat* format = &WmlFormat();
  // The pages' language tag; empty to have it told from each book.
  std::string language;
  ParagraphChoice paragraphs = ParagraphChoice::Auto;
  // The books' encoding; nullopt to tell each book's from its bytes (DetectEncoding).
  std::optional<Encoding> encoding = Encoding::Windows1251;
  // Whether the pages of an earlier, longer book left in a book's folder after its run
  // are told (BatchHost::EarlierPagesFound) or, with `clean`, removed together with what
  // dead runs left there. The window leaves the folder as the run left it.
  bool tellEarlierPages = false;
  bool clean = false;
  // The front end's rules (ConversionOptions): "-" for standard input, the folder text
  // trimmed, the folder made for a book of no pages.
  bool dashIsStandardInput = false;
  bool trimFolder = true;
  bool makeFolderForEmptyBook = false;
  // Where each book's run counts the pages it has named (ConversionOptions::pagesNamed).
  std::atomic<int>* pagesNamed = nullptr;
};

// Whoever drives a batch: a conversion's host (ConversionHost) for each book in turn,
// which also hears what the batch does around the conversions. RunBatch takes the books
// from its caller and asks FileName never; OutputFolder is the folder of a run of one
// book (read once before its run, then as RunConversion reads it) or of a batch's
// folders (read once).
// For each book: BookStarted; EncodingDetected (where the encoding is told from it);
// the conversion's calls; then BookDone and the earlier pages' calls, or BookFailed.
// After a batch's books: IndexWritten or IndexFailed, where there is an index.
class BatchHost : public ConversionHost {
 public:
  // Book number `index` of the run (from 0) is converted next, into `folder` (the
  // folder text as given, for one book; the book's subfolder in a batch).
  virtual void BookStarted(int /*index*/, const std::string& /*book*/, const std::string& /*folder*/) {}
  // The book's encoding was told from its bytes.
  virtual void EncodingDetected(const DetectedEncoding& /*detected*/) {}
  // The book's file, for a format that writes one (OutputKind::OneFile), is whole at
  // `path`; BookDone follows.
  virtual void BookFileWritten(const std::string& /*path*/) {}
  // The book's `pages` pages are written.
  virtual void BookDone(int /*pages*/) {}
  // The book's folder (a path) still holds the pages `names` of an earlier, longer book.
  virtual void EarlierPagesFound(const std::string& /*folder*/, const std::vector<std::string>& /*names*/) {}
  // With `clean`: the earlier pages `names` are removed from `folder`; or the one at
  // `page` could not be, for the system's `error`.
  virtual void EarlierPagesRemoved(const std::string& /*folder*/, const std::vector<std::string>& /*names*/) {}
  virtual void EarlierPageNotRemoved(const std::string& /*page*/, int /*error*/) {}
  // A failure stopped the book. `mayBeWindows1251`: the book broke the rules of its
  // encoding, and may be in Windows-1251 after all. Called inside the handler: the
  // default rethrows the failure, so that it goes on to RunBatch's caller, as
  // RunConversion's does; a host that returns has the batch go on with the next book.
  virtual void BookFailed(const std::exception& /*failure*/, bool /*mayBeWindows1251*/) { throw; }
  // The batch's index of `books` books is written at `path`; or could not be written
  // into `folder` (a path).
  virtual void IndexWritten(const std::string& /*path*/, std::size_t /*books*/) {}
  virtual void IndexFailed(const std::exception& /*failure*/, const std::string& /*folder*/) {}
};

// What came of a run: how many books it had, how many failed (a book whose earlier
// pages could not all be removed counts), and whether the index, where the batch has
// one, was written.
struct BatchOutcome {
  int books = 0;
  int failed = 0;
  bool indexed = true;
};

// Converts `books` ("-" for standard input, where the options say so): one book into
// the host's folder, many each into the subfolder BatchFolderNames gives it there, then
// their index (PageFormat::BatchIndexName); with a format that writes one file a book,
// each book's file into the host's folder, named by BookFileNames. Each book's folder stays locked until it is
// tidied, the host's folder while the index is written.
BatchOutcome RunBatch(BatchHost& host, const std::vector<std::string>& books, const RunOptions& options);

// The name on a book's pages: its file name without the extension (the whole file name
// when nothing else is left); for standard input, the name of the folder that its pages
// go into, or "stdin" when that has none.
std::string BookTitle(std::string_view bookPath, std::string_view folder);

// The subfolder of a book in a batch: its file name without the extension, made a
// single harmless folder name; "stdin" for standard input.
std::string BookFolderName(std::string_view bookPath);
// The subfolders of a batch's books in order: each book's folder name, with "-2", "-3"...
// added where an earlier book or one of `reserved` took the name (compared without
// regard to ASCII case). Where a name with its number would be too long for the file
// system, the name is cut short at a character boundary to make room for the number.
std::vector<std::string> BatchFolderNames(const std::vector<std::string>& books,
                                          const std::vector<std::string>& reserved = {});
// The files of books that a format writes as one file each (OutputKind::OneFile), all
// in `folder`: each book's folder name (for standard input, that of the title it takes
// from `folder`) with "-2", "-3"... as BatchFolderNames adds them, and `extension`.
std::vector<std::string> BookFileNames(const std::vector<std::string>& books, std::string_view folder,
                                       std::string_view extension);

}  // namespace folian
