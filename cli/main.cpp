// folian-convert: the conversion run of the window, driven from a terminal, in any page
// format, for one book or a batch.
#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CommandLine.h"
#include "Console.h"
#include "ConversionRun.h"
#include "DetectEncoding.h"
#include "Exceptions.h"
#include "Os.h"
#include "PageWriter.h"
#include "ProgressLine.h"
#include "ShownName.h"
#include "StopNote.h"
#include "TerminalHost.h"
#include "Text.h"
#include "XhtmlPage.h"

namespace folian::cli {
namespace {

// Whether a book that turns out malformed in its encoding may be in Windows-1251 after
// all: one read as UTF-8, or as UTF-16 by a byte order mark FF FE, which is "яю" in
// Windows-1251.
bool MayBeWindows1251(Encoding encoding, ByteReader& file) {
  if (encoding == Encoding::UTF8) return true;
  if (encoding != Encoding::UTF16) return false;
  char head[2] = {};
  std::size_t got = 0;
  for (std::size_t n = 1; got < sizeof head && n != 0; got += n) n = file.Read(head + got, sizeof head - got);
  file.Rewind();
  return got == 2 && head[0] == '\xFF' && head[1] == '\xFE';
}

// The book's encoding: the one that --from names, or the one found in the book, said on
// stderr, and called a guess where it is one. `mayBeWindows1251` says whether a failure
// to read it in that encoding has --from cp1251 to try.
Encoding ChooseEncoding(const Options& options, ByteReader& file, const std::string& book, ProgressLine& progress,
                        bool& mayBeWindows1251) {
  if (options.from.encoding) {
    mayBeWindows1251 = MayBeWindows1251(*options.from.encoding, file);
    return *options.from.encoding;
  }
  const DetectedEncoding detected = DetectEncoding(file);
  mayBeWindows1251 = MayBeWindows1251(detected.encoding, file);
  const std::string name = book == "-" ? std::string(kStandardInputName) : ShownName(book);
  std::string line = "folian-convert: reading " + name + " as " + std::string(EncodingName(detected.encoding));
  if (!detected.guess.empty()) line += " (a guess: " + std::string(detected.guess) + ")";
  progress.Say(Stream::Err, line + "\n");
  return detected.encoding;
}

// The files of every book of a run, which no file the run writes or removes may be.
os::ProtectedFiles IdentifyBooks(const std::vector<std::string>& books) {
  os::ProtectedFiles files;
  for (const std::string& book : books) {
    const bool standardInput = book == "-";
    const std::optional<os::FileId> id = standardInput ? os::IdentifyStandardInput() : os::IdentifyFile(book);
    if (id) files.Add(*id, standardInput ? std::string(kStandardInputName) : book);
  }
  return files;
}

// A book converted: its page count, and the language its pages mark (with XHTML).
struct Converted {
  int pages;
  std::string language;
};

// Converts one book into pages in `folder` (which a stop's note names); returns what
// came of it, or throws the failure that stopped it. A book of a batch with XHTML pages
// links back to the batch's index, which stands in the folder above its own. The
// folder's lock goes into `locks`, which the caller holds while it tidies the folder
// after.
Converted ConvertBook(const Options& options, const os::ProtectedFiles& books, const std::string& book,
                      const std::string& folder, ProgressLine& progress, bool batch, os::FolderLocks& locks,
                      bool& mayBeWindows1251) {
  WatchFolderForStops(folder);
  ConversionOptions run;
  run.pagesNamed = &PagesNamedForStops();
  run.pageLength = options.pageLength;
  run.breakRule = options.breakRule;
  run.format = options.format;
  run.bookName = BookTitle(book, folder);
  run.language = options.language;
  run.paragraphs = options.paragraphs;
  if (batch) run.bookList = "../" + std::string(kContentsFileName);
  run.encoding = [&](ByteReader& file) { return ChooseEncoding(options, file, book, progress, mayBeWindows1251); };
  run.dashIsStandardInput = true;
  run.trimFolder = false;  // the folder as given: on Linux "out " and "out" are two
  run.makeFolderForEmptyBook = true;
  run.otherBooks = &books;
  run.folderLocks = &locks;
  // A text that ends at a zero byte is read from standard input only to there, as it is
  // taken from a file; UTF-16 holds zero bytes.
  if (options.from.encoding)
    run.endsAtZeroByte = [encoding = *options.from.encoding](std::string_view) { return encoding != Encoding::UTF16; };
  else
    run.endsAtZeroByte = [](std::string_view head) { return !MayHoldZeroBytes(head); };
  const std::string shown = book == "-" ? std::string(kStandardInputName) : ShownName(book);
  TerminalHost host(book, shown, folder, progress, batch);
  if (options.paragraphs == ParagraphChoice::Auto)
    host.SayParagraphs(book == "-" ? std::string(kStandardInputName) : ShownName(book));
  const int pages = RunConversion(host, run);
  return {pages, host.Language()};
}

// Puts files whole into one folder, as the WML pages go into theirs, replacing none of
// `books`.
class FolderWriter {
 public:
  FolderWriter(std::string_view folder, const os::ProtectedFiles& books)
      : folder_(FolderPath(folder, false)), books_(books), writer_(false) {
    writer_.Protect(&books_);
  }

  const std::string& Folder() const noexcept { return folder_; }
  // Before the first file: refuses when a file to be written (`writes`) is one of the
  // books, and removes what dead runs left.
  void Check(const std::function<bool(std::string_view name)>& writes) {
    CheckFolderBeforeWriting(locks_, books_, folder_, writes);
  }
  void Write(std::string_view name, std::string_view bytes) { writer_.WriteFile(folder_, name, bytes); }

 private:
  std::string folder_;
  const os::ProtectedFiles& books_;
  os::FolderLocks locks_;  // held while the files are written
  PageWriter writer_;
};

// The failure's message, and after it the file and the system's reason where known.
std::string FailureText(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory";
  const auto* own = dynamic_cast<const Exception*>(&e);
  if (!own) return e.what();
  return own->Detail().empty() ? own->Message() : own->Message() + ": " + own->Detail();
}

std::string PagesWritten(int pages, const std::string& folder) {
  return std::to_string(pages) + (pages == 1 ? " page" : " pages") + " written to " + ShownName(folder) + "\n";
}

// A run of one book: how many pages it wrote, and with a format that has a contents
// page, where to begin reading.
std::string Summary(const Options& options, int pages) {
  std::string summary = PagesWritten(pages, options.outdir);
  if (const std::string_view contents = options.format->ContentsName(); !contents.empty())
    summary += "Open " + ShownName(JoinPath(FolderPath(options.outdir, false), contents)) + " to read the book\n";
  return summary;
}

// After `pages` pages went into `folder`: the pages of an earlier, longer book that are
// still there are named on stderr, or removed with --clean, so that the last page's
// link does not lead into them unsaid; a file that is one of `books` is never one of
// them. False when one could not be removed.
bool TidyEarlierPages(const Options& options, const os::ProtectedFiles& books, const std::string& folder, int pages) {
  const std::string path(FolderPath(folder, false));
  if (options.clean) os::RemoveStrayTemporaryFiles(path, books);
  const std::vector<std::string> earlier = EarlierPages(path, pages, books, options.format->Extension());
  if (earlier.empty()) return true;
  if (!options.clean) {
    Write(Stream::Err, "folian-convert: " + ShownName(path) + " still holds " + DescribeEarlierPages(earlier) +
                           "; --clean removes them\n");
    return true;
  }
  bool removed = true;
  for (const std::string& name : earlier) {
    const std::string page = JoinPath(path, name);
    const int error = os::RemoveFile(page);
    if (error == 0) continue;
    Write(Stream::Err, "folian-convert: cannot remove " + ShownName(page) + ": " + os::ErrorText(error) + "\n");
    removed = false;
  }
  if (removed) Write(Stream::Out, "Removed " + DescribeEarlierPages(earlier) + " from " + ShownName(path) + "\n");
  return removed;
}

// A failure as the command line tells it: for a book that breaks the rules of its
// encoding in a run of one book, the book's name, and what to try where it may be in
// Windows-1251. Names in it that hold control characters are shown quoted (ShownName).
std::string FailureLine(const std::exception& e, const std::string& book, const std::string& folder, bool batch,
                        bool mayBeWindows1251 = false) {
  const std::string name = book == "-" ? std::string(kStandardInputName) : ShownName(book);
  const std::string failure = ShowNames(FailureText(e), {book, folder});
  if (batch) return "folian-convert: " + ShownName(book) + ": " + failure + "\n";
  if (dynamic_cast<const EMalformedText*>(&e))
    return "folian-convert: " + name + ": " + failure + "\n" +
           (mayBeWindows1251 ? "folian-convert: if " + name + " is in Windows-1251, try --from cp1251\n" : "");
  return "folian-convert: " + failure + "\n";
}

int ConvertOne(const Options& options, const os::ProtectedFiles& books) {
  ProgressLine progress(1);
  const std::string& book = options.books.front();
  bool mayBeWindows1251 = false;
  try {
    os::FolderLocks locks;
    const int pages = ConvertBook(options, books, book, options.outdir, progress, false, locks, mayBeWindows1251).pages;
    Write(Stream::Out, Summary(options, pages));
    return TidyEarlierPages(options, books, options.outdir, pages) ? 0 : 1;
  } catch (const std::exception& e) {
    progress.Say(Stream::Err, FailureLine(e, book, options.outdir, false, mayBeWindows1251));
  }
  return 1;
}

// A batch's index of its XHTML books in `outdir`, unless one of the batch's books stands
// there. False, said on stderr, when it could not be written.
bool WriteBatchIndex(const std::string& outdir, const os::ProtectedFiles& books,
                     const std::vector<BatchBook>& converted, ProgressLine& progress) {
  try {
    FolderWriter writer(outdir, books);
    writer.Check([](std::string_view name) { return RunWritesFile(name, 0, XhtmlFormat()); });
    writer.Write(kContentsFileName, BuildBatchIndex(converted));
    const std::size_t count = converted.size();
    progress.Say(Stream::Out, std::to_string(count) + (count == 1 ? " book" : " books") + " listed in " +
                                  ShownName(JoinPath(writer.Folder(), kContentsFileName)) + "\n");
    return true;
  } catch (const std::exception& e) {
    progress.Say(Stream::Err, "folian-convert: " + ShowNames(FailureText(e), {outdir}) + "\n");
    return false;
  }
}

int ConvertBatch(const Options& options, const os::ProtectedFiles& books) {
  const int count = static_cast<int>(options.books.size());
  ProgressLine progress(count);
  // The folder as given; a blank one is empty, so that every book fails with the page
  // writer's own message rather than landing at the root.
  const std::string outdir(FolderPath(options.outdir, false));
  // With a format that has contents, the batch's index of them stands beside the books' folders.
  const bool xhtml = !options.format->ContentsName().empty();
  // With XHTML pages the batch's index stands beside the books' folders.
  const std::vector<std::string> names = BatchFolderNames(
      options.books, xhtml ? std::vector<std::string>{std::string(kContentsFileName)} : std::vector<std::string>{});
  std::vector<std::string> folders;
  for (const std::string& name : names) folders.push_back(outdir.empty() ? std::string() : JoinPath(outdir, name));
  std::vector<BatchBook> converted;
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const std::string& book = options.books[static_cast<std::size_t>(i)];
    const std::string& name = names[static_cast<std::size_t>(i)];
    const std::string& folder = folders[static_cast<std::size_t>(i)];

    progress.StartBook(i);
    try {
      os::FolderLocks locks;  // this book's folder, until it is tidied
      bool mayBeWindows1251 = false;
      Converted result = ConvertBook(options, books, book, folder, progress, true, locks, mayBeWindows1251);
      progress.Say(Stream::Out, ShownName(book) + ": " + PagesWritten(result.pages, folder));
      converted.push_back({BookTitle(book, folder), name, result.pages, std::move(result.language)});
      if (!TidyEarlierPages(options, books, folder, result.pages)) ++failed;
    } catch (const std::exception& e) {
      ++failed;
      progress.Say(Stream::Err, FailureLine(e, book, folder, true));
    }
  }
  const bool indexed = !xhtml || converted.empty() || WriteBatchIndex(outdir, books, converted, progress);
  progress.Clear();
  if (failed == 0 && indexed) {
    Write(Stream::Out, std::string(kCompletionText) + "\n");
    return 0;
  }
  if (failed > 0)
    Write(Stream::Err,
          "folian-convert: " + std::to_string(failed) + " of " + std::to_string(count) + " books failed\n");
  return 1;
}

int Run(const Command& command) {
  switch (command.action) {
    case Action::Help: Write(Stream::Out, UsageText()); return 0;
    case Action::Version: Write(Stream::Out, "folian-convert " FOLIAN_VERSION "\n"); return 0;
    case Action::UsageError:
      Write(Stream::Err, "folian-convert: " + command.error + "\n" + std::string(kTryHelp) + "\n");
      return 2;
    case Action::Convert: break;
  }
  const Options& options = command.options;
  os::EndCleanlyOnStop(SayStopped);
  const os::ProtectedFiles books = IdentifyBooks(options.books);
  return options.books.size() == 1 ? ConvertOne(options, books) : ConvertBatch(options, books);
}

int Main(const std::vector<std::string>& args) {
  // Before any file is opened: no file may take the number of a closed standard stream.
  os::MakeStandardStreamsValid();
  const int code = Run(ParseCommandLine(args));
  // What stdout was to carry (the summary, the help) is lost: said, as a failure.
  if (const int error = OutputError()) {
    Write(Stream::Err, "folian-convert: write error: " + os::ErrorText(error) + "\n");
    return code == 0 ? 1 : code;
  }
  return code;
}

}  // namespace
}  // namespace folian::cli

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(folian::Narrow(argv[i]));
  return folian::cli::Main(args);
}
#else
int main(int argc, char** argv) { return folian::cli::Main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
