#pragma once
// The conversion run: the book named by the host is cut into pages and written as WML
// files. The run reaches whoever drives it (the window, the command line) only
// through ConversionHost, calling it in the order of the run's steps.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ByteReader.h"
#include "PageBreak.h"
#include "PageWriter.h"

namespace folian {

// Whoever drives a run (the window, the command line): it names the book and the
// folder, and hears what the run does; what to show of it is its own affair. Every call
// comes on the thread that called RunConversion, in this order: FileName; RunStarted;
// for each page PagesWritten and OutputFolder; RunFinished; RunEnded.
class ConversionHost {
 public:
  virtual ~ConversionHost() = default;
  // The input file's name (UTF-8), read once per run.
  virtual std::string FileName() = 0;
  // The output folder's text exactly as the user gave it (UTF-8), read for every page.
  virtual std::string OutputFolder() = 0;
  // The book is read and its pages counted; none is written yet.
  virtual void RunStarted(int pages) = 0;
  // `written` pages are written, and page number `written` comes next.
  virtual void PagesWritten(int written) = 0;
  // Every page is written; the run ends when this returns.
  virtual void RunFinished(int pages) = 0;
  // On every way out: after RunFinished, or when a failure stops the run (it then goes
  // on to RunConversion's caller), also one before RunStarted.
  virtual void RunEnded() noexcept = 0;
};

// What a run may do differently from the window's; the defaults are the window's run.
struct ConversionOptions {
  // Characters of the joined book text per page; at least 1.
  std::size_t pageLength = PageLength;
  // Wraps the opened book file in a reader that brings it to Windows-1251 (see
  // Encodings.h); when empty, or when it returns null, the file's bytes are the text.
  // A failure it throws ends the run before anything is shown or written.
  std::function<std::unique_ptr<ByteReader>(ByteReader& file)> decode;
  // Whether the file name "-" stands for standard input, as on a command line.
  bool dashIsStandardInput = false;
  // Where pages end: every pageLength characters, or at the last line end or blank
  // within that (see PageBreak.h).
  BreakRule breakRule = BreakRule::Exact;
  // Whether the output folder's text is trimmed of blanks at its ends (the window's
  // rule) or taken as it stands (a command line's: "out " is a folder of its own).
  bool trimFolder = true;
  // Whether a book of no pages still makes its output folder, as a book of one page
  // would; the window neither tests nor makes it.
  bool makeFolderForEmptyBook = false;
  // The other books of a batch: no page may replace any of them (the run's own book is
  // always protected). Null for none; it must outlive the run.
  const os::ProtectedFiles* otherBooks = nullptr;
};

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
// speaks to the host. A run whose pages would replace the book itself or another book
// of its batch (by its own name, a hard link or a symbolic link) is refused before a
// page is written into that folder: EBookWouldBeOverwritten. Temporary files that dead
// runs left in the folder are removed then. A book that changes while it is read
// throws EBookChanged.
int RunConversion(ConversionHost& host);
int RunConversion(ConversionHost& host, const ConversionOptions& options);

}  // namespace folian
