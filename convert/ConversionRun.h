#pragma once
// The conversion run: the book named by the host is read, cut into pages and written in
// a page format (WML, XHTML: format/PageFormat.h). The run reaches whoever drives it
// (the window, the command line) only through ConversionHost, calling it in the order
// of the run's steps.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "BookReader.h"
#include "ByteReader.h"
#include "Encodings.h"
#include "PageBreak.h"
#include "PageFormat.h"
#include "PageWriter.h"

namespace folian {

// Whoever drives a run (the window, the command line): it names the book and the
// folder, and hears what the run does; what to show of it is its own affair. Every call
// comes on the thread that called RunConversion, in this order: FileName;
// BookEndsAtZeroByte (where it does); BookLanguage (with a format that marks it);
// ImageLeftOut for each image left out and ImagesKept (with a format that shows images,
// for a FictionBook); BookParagraphs (with a format that shows them); RunStarted; for each page PagesWritten
// and OutputFolder; RunFinished; RunEnded.
class ConversionHost : public ReadingHost {
 public:
  // The input file's name (UTF-8), read once per run.
  virtual std::string FileName() = 0;
  // The output folder's text exactly as the user gave it (UTF-8), read for every page
  // (and once for a book of no pages, where the run makes its folder or its contents).
  virtual std::string OutputFolder() = 0;
  // The book is read and its pages counted; none is written yet.
  virtual void RunStarted(int pages) = 0;
  // `written` pages are written, and page number `written` comes next.
  virtual void PagesWritten(int written) = 0;
  // Every page is written (and the contents, where the format has them); the run ends
  // when this returns.
  virtual void RunFinished(int pages) = 0;
  // On every way out: after RunFinished, or when a failure stops the run (it then goes
  // on to RunConversion's caller), also one before RunStarted.
  virtual void RunEnded() noexcept = 0;
};

// What a run may do differently from the window's; the defaults are the window's run.
struct ConversionOptions {
  // Characters of the joined book text per page (bytes of Windows-1251 for WML, code
  // points for XHTML); at least 1.
  std::size_t pageLength = PageLength;
  // Where pages end: every pageLength characters, or at the last line end or blank
  // within that (see PageBreak.h).
  BreakRule breakRule = BreakRule::Exact;
  // The pages' format; it must outlive the run.
  const PageFormat* format = &WmlFormat();
  // The book's name where the pages show it (XHTML titles).
  std::string bookName;
  // For a format that writes one file (OutputKind::OneFile): its name in the output
  // folder; empty for the book's file name without its extension, and the format's.
  std::string fileName;
  // The book's language as a BCP 47 tag, for a format that marks it (XHTML); empty to
  // have it told from the start of the book's text (BookLanguage.h).
  std::string language;
  // How the book's lines make paragraphs, for a format that shows them (XHTML): told
  // from the start of its text, or as given.
  ParagraphChoice paragraphs = ParagraphChoice::Auto;
  // The link from the book's folder to the list of books it is in (a batch's index), for
  // the contents to lead back to; empty for none.
  std::string bookList;
  // Chooses the book's encoding from its opened file, which it leaves at its start;
  // Windows-1251 when empty. A failure it throws ends the run before anything is shown.
  std::function<Encoding(ByteReader& file)> encoding;
  // Whether the file name "-" stands for standard input, as on a command line.
  bool dashIsStandardInput = false;
  // For a book read from standard input that is not a file: whether its text ends at its
  // first zero byte, from its first bytes (os::InputFile); empty for never.
  os::EndsAtZeroByte endsAtZeroByte;
  // Whether the output folder's text is trimmed of blanks at its ends (the window's
  // rule) or taken as it stands (a command line's: "out " is a folder of its own).
  bool trimFolder = true;
  // Whether a book of no pages still makes its output folder, as a book of one page
  // would; the window neither tests nor makes it.
  bool makeFolderForEmptyBook = false;
  // The other books of a batch: no page may replace any of them (the run's own book is
  // always protected). Null for none; it must outlive the run.
  const os::ProtectedFiles* otherBooks = nullptr;
  // The folders' locks (os::FolderLocks) that the caller holds past the run, for what
  // it does there after (removing an earlier book's pages); null for the run's own,
  // let go when it ends.
  os::FolderLocks* folderLocks = nullptr;
  // Where the run counts the pages it has named, for a stop's note to tell (see
  // os::EndCleanlyOnStop); null for none. Each page is named and counted while stops
  // are held off, so the count is always that of the pages on disk.
  std::atomic<int>* pagesNamed = nullptr;
};

// Said when every page is written: the window's message box, the command line's stdout.
inline constexpr std::string_view kCompletionText = "Конвертация завершена";

// How messages name a book read from standard input.
inline constexpr std::string_view kStandardInputName = "standard input";

// The number of pages for a joined text of `length` characters; throws Exception,
// naming `book`, when it is more than a page number can be (2147483647).
int PageCount(std::uint64_t length, std::size_t pageLength, const std::string& book);
// The same for a count of pages already made.
int PageCount(std::uint64_t pages, const std::string& book);

// Runs one conversion. Returns the number of pages written; throws the failure that
// stopped the run (pages written before it stay, each of them whole). Pages are built
// ahead on a worker thread (PagePipeline) while this thread writes them in order and
// speaks to the host; a format's contents are written as the pages are, into a file
// that takes its name after the last page. A run whose files would replace the book
// itself or another book of its batch (by its own name, a hard link or a symbolic link)
// is refused before a file is written into that folder: EBookWouldBeOverwritten. So is
// a run into a folder that another run is writing into: EFolderBusy.
// Temporary files that dead runs left in the folder are removed then. A book that
// changes while it is read throws EBookChanged.
int RunConversion(ConversionHost& host);
int RunConversion(ConversionHost& host, const ConversionOptions& options);

}  // namespace folian
