// folian-convert: the conversion run of the window, driven from a terminal, and the
// XHTML run beside it.
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Console.h"
#include "ConversionRun.h"
#include "Encodings.h"
#include "Exceptions.h"
#include "Os.h"
#include "PageWriter.h"
#include "Text.h"
#include "XhtmlPage.h"
#include "XhtmlRun.h"

namespace folian::cli {
namespace {

// The one progress line on stderr, drawn only when stderr is a terminal: pages done of
// the total, and in a batch which book of how many.
class ProgressLine {
 public:
  explicit ProgressLine(int books) : books_(books) {}

  void StartBook(int index) {
    book_ = index;
    max_ = position_ = 0;
  }
  void SetMax(int max) { max_ = max; }
  void SetPosition(int position) { position_ = position; }

  // Redraws when the bar's filled part (or the book) changes.
  void Draw() {
    if (!show_ || (books_ == 1 && max_ <= 0)) return;
    constexpr int kWidth = 40;
    const long long done = static_cast<long long>(book_) * std::max(max_, 1) + (max_ > 0 ? position_ : 0);
    const int filled = static_cast<int>(done * kWidth / (static_cast<long long>(books_) * std::max(max_, 1)));
    const long long key = (static_cast<long long>(book_) * 100 + filled) * 2 + (position_ == max_);
    if (key == drawn_) return;
    drawn_ = key;
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] ";
    if (books_ > 1) line += "book " + std::to_string(book_ + 1) + "/" + std::to_string(books_) + ", ";
    line += std::to_string(position_) + "/" + std::to_string(max_) + " pages";
    Write(Stream::Err, line);
    lineWidth_ = line.size() - 1;
  }
  // Takes the line away; blanks rather than an escape sequence, which old consoles print.
  void Clear() {
    if (drawn_ >= 0) {
      std::string blanks(lineWidth_ + 2, ' ');
      blanks.front() = blanks.back() = '\r';
      Write(Stream::Err, blanks);
    }
    drawn_ = -1;
  }
  // Leaves the line as it stands and goes on below it.
  void EndLine() {
    if (drawn_ >= 0) Write(Stream::Err, "\n");
    drawn_ = -1;
  }
  // A message of its own: the progress line makes way and comes back with the next page.
  void Say(Stream stream, const std::string& text) {
    Clear();
    Write(stream, text);
  }

 private:
  const int books_;
  const bool show_ = IsTerminal(Stream::Err);
  int book_ = 0;
  int max_ = 0;
  int position_ = 0;
  std::size_t lineWidth_ = 0;  // characters of the line drawn last
  long long drawn_ = -1;       // what the line shows now; -1 when none is drawn
};

// The run's host on a terminal, for one book. In a batch the progress line stays up
// from book to book and the completion text is said once, at the end.
class TerminalHost final : public ConversionHost {
 public:
  TerminalHost(std::string book, std::string folder, ProgressLine& progress, bool batch)
      : book_(std::move(book)), folder_(std::move(folder)), progress_(progress), batch_(batch) {}

  std::string FileName() override { return book_; }
  std::string OutputFolder() override { return folder_; }
  void RunStarted(int pages) override {
    progress_.SetMax(pages);
    progress_.Draw();
  }
  void PagesWritten(int written) override {
    progress_.SetPosition(written);
    progress_.Draw();
  }
  void RunFinished(int pages) override {
    progress_.SetPosition(pages);
    progress_.Draw();
    if (batch_) return;
    progress_.EndLine();
    Write(Stream::Out, std::string(kCompletionText) + "\n");
  }
  void RunEnded() noexcept override {
    if (batch_) return;
    try {
      progress_.Clear();
    } catch (...) {  // a line that cannot be cleared is only a blemish on the terminal
    }
  }

 private:
  std::string book_;
  std::string folder_;
  ProgressLine& progress_;
  const bool batch_;
};

// The book's encoding: the one that --from names, or the one found in the book, said on
// stderr.
Encoding ChooseEncoding(const Options& options, ByteReader& file, const std::string& book, ProgressLine& progress) {
  if (options.from.encoding) return *options.from.encoding;
  const Encoding encoding = DetectEncoding(file);
  const std::string name = book == "-" ? std::string(kStandardInputName) : book;
  progress.Say(Stream::Err, "folian-convert: reading " + name + " as " + std::string(EncodingName(encoding)) + "\n");
  return encoding;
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

// Converts one book into WML pages in `folder`; returns its page count, or throws the
// failure that stopped it.
int ConvertBookToWml(const Options& options, const os::ProtectedFiles& books, const std::string& book,
                     const std::string& folder, ProgressLine& progress, bool batch) {
  ConversionOptions run;
  run.pageLength = options.pageLength;
  run.breakRule = options.breakRule;
  run.dashIsStandardInput = true;
  run.trimFolder = false;  // the folder as given: on Linux "out " and "out" are two
  run.makeFolderForEmptyBook = true;
  run.otherBooks = &books;
  run.decode = [&](ByteReader& file) {
    return MakeDecodingReader(ChooseEncoding(options, file, book, progress), file);
  };
  TerminalHost host(book, folder, progress, batch);
  return RunConversion(host, run);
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
    RefuseToOverwriteBook(books_, folder_, writes);
    os::RemoveStrayTemporaryFiles(folder_, books_);
  }
  void Write(std::string_view name, std::string_view bytes) { writer_.WriteFile(folder_, name, bytes); }

 private:
  std::string folder_;
  const os::ProtectedFiles& books_;
  PageWriter writer_;
};

// Converts one book into XHTML pages and their contents in `folder`, with the WML run's
// progress line, completion text and refusals; returns its page count, or throws the
// failure that stopped it.
int ConvertBookToXhtml(const Options& options, const os::ProtectedFiles& otherBooks, const std::string& book,
                       const std::string& folder, ProgressLine& progress, bool batch) {
  const bool standardInput = book == "-";
  os::InputFile file(standardInput ? std::string(kStandardInputName) : book,
                     standardInput ? os::InputFile::Source::StandardInput : os::InputFile::Source::Path);
  os::ProtectedFiles books(&otherBooks);
  if (file.Identity()) books.Add(*file.Identity(), file.Name());
  XhtmlOptions run;
  run.encoding = ChooseEncoding(options, file, book, progress);
  run.pageLength = options.pageLength;
  run.breakRule = options.breakRule;
  run.bookName = BookTitle(book, folder);
  run.fileName = file.Name();
  FolderWriter writer(folder, books);
  const int pages = RunXhtmlConversion(
      file, run, [&](std::string_view name, std::string_view bytes) { writer.Write(name, bytes); },
      [&](int written, int total) {
        if (written == 0) {
          // The page count is known and nothing is written yet.
          writer.Check([total](std::string_view name) { return RunWritesFile(name, total, Format::Xhtml); });
          progress.SetMax(total);
        }
        progress.SetPosition(written);
        progress.Draw();
      });
  if (!batch) {
    progress.EndLine();
    Write(Stream::Out, std::string(kCompletionText) + "\n");
  }
  return pages;
}

int ConvertBook(const Options& options, const os::ProtectedFiles& books, const std::string& book,
                const std::string& folder, ProgressLine& progress, bool batch) {
  return options.format == Format::Xhtml ? ConvertBookToXhtml(options, books, book, folder, progress, batch)
                                         : ConvertBookToWml(options, books, book, folder, progress, batch);
}

// The failure's message, and after it the file and the system's reason where known.
std::string FailureText(const std::exception& e) {
  const auto* own = dynamic_cast<const Exception*>(&e);
  if (!own) return e.what();
  return own->Detail().empty() ? own->Message() : own->Message() + ": " + own->Detail();
}

std::string PagesWritten(int pages, const std::string& folder) {
  return std::to_string(pages) + (pages == 1 ? " page" : " pages") + " written to " + folder + "\n";
}

// After `pages` pages went into `folder`: the pages of an earlier, longer book that are
// still there are named on stderr, or removed with --clean, so that the last page's
// link does not lead into them unsaid; a file that is one of `books` is never one of
// them. False when one could not be removed.
bool TidyEarlierPages(const Options& options, const os::ProtectedFiles& books, const std::string& folder, int pages) {
  const std::string path(FolderPath(folder, false));
  if (options.clean) os::RemoveStrayTemporaryFiles(path, books);
  const std::vector<std::string> earlier = EarlierPages(path, pages, books, options.format);
  if (earlier.empty()) return true;
  if (!options.clean) {
    Write(Stream::Err,
          "folian-convert: " + path + " still holds " + DescribeEarlierPages(earlier) + "; --clean removes them\n");
    return true;
  }
  bool removed = true;
  for (const std::string& name : earlier) {
    const std::string page = JoinPath(path, name);
    const int error = os::RemoveFile(page);
    if (error == 0) continue;
    Write(Stream::Err, "folian-convert: cannot remove " + page + ": " + os::ErrorText(error) + "\n");
    removed = false;
  }
  if (removed) Write(Stream::Out, "Removed " + DescribeEarlierPages(earlier) + " from " + path + "\n");
  return removed;
}

// A failure as the command line tells it: for a book that is not well-formed UTF-8 in
// a run of one book, the book's name and what to try.
std::string FailureLine(const std::exception& e, const std::string& book, bool batch) {
  const std::string name = book == "-" ? std::string(kStandardInputName) : book;
  if (batch) return "folian-convert: " + book + ": " + FailureText(e) + "\n";
  if (dynamic_cast<const EMalformedUTF8*>(&e))
    return "folian-convert: " + name + ": " + FailureText(e) + "\nfolian-convert: if " + name +
           " is in Windows-1251, try --from cp1251\n";
  return "folian-convert: " + FailureText(e) + "\n";
}

int ConvertOne(const Options& options, const os::ProtectedFiles& books) {
  ProgressLine progress(1);
  const std::string& book = options.books.front();
  try {
    const int pages = ConvertBook(options, books, book, options.outdir, progress, false);
    Write(Stream::Out, PagesWritten(pages, options.outdir));
    return TidyEarlierPages(options, books, options.outdir, pages) ? 0 : 1;
  } catch (const std::exception& e) {
    progress.Say(Stream::Err, FailureLine(e, book, false));
  }
  return 1;
}

// A batch's index of its XHTML books in `outdir`, unless one of the batch's books stands
// there. False, said on stderr, when it could not be written.
bool WriteBatchIndex(const std::string& outdir, const os::ProtectedFiles& books,
                     const std::vector<BatchBook>& converted, ProgressLine& progress) {
  try {
    FolderWriter writer(outdir, books);
    writer.Check([](std::string_view name) { return RunWritesFile(name, 0, Format::Xhtml); });
    writer.Write(kContentsFileName, BuildBatchIndex(converted));
    const std::size_t count = converted.size();
    progress.Say(Stream::Out, std::to_string(count) + (count == 1 ? " book" : " books") + " listed in " +
                                  JoinPath(writer.Folder(), kContentsFileName) + "\n");
    return true;
  } catch (const std::exception& e) {
    progress.Say(Stream::Err, "folian-convert: " + FailureText(e) + "\n");
    return false;
  }
}

int ConvertBatch(const Options& options, const os::ProtectedFiles& books) {
  const int count = static_cast<int>(options.books.size());
  ProgressLine progress(count);
  // The folder as given; a blank one is empty, so that every book fails with the page
  // writer's own message rather than landing at the root.
  const std::string outdir(FolderPath(options.outdir, false));
  const bool xhtml = options.format == Format::Xhtml;
  // With XHTML pages the batch's index stands beside the books' folders.
  const std::vector<std::string> names = BatchFolderNames(
      options.books, xhtml ? std::vector<std::string>{std::string(kContentsFileName)} : std::vector<std::string>{});
  std::vector<BatchBook> converted;
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const std::string& book = options.books[static_cast<std::size_t>(i)];
    const std::string& name = names[static_cast<std::size_t>(i)];
    const std::string folder = outdir.empty() ? std::string() : JoinPath(outdir, name);

    progress.StartBook(i);
    try {
      const int pages = ConvertBook(options, books, book, folder, progress, true);
      progress.Say(Stream::Out, book + ": " + PagesWritten(pages, folder));
      converted.push_back({BookTitle(book, folder), name});
      if (!TidyEarlierPages(options, books, folder, pages)) ++failed;
    } catch (const std::exception& e) {
      ++failed;
      progress.Say(Stream::Err, FailureLine(e, book, true));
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
    case Action::Help: Write(Stream::Out, kUsage); return 0;
    case Action::Version: Write(Stream::Out, "folian-convert " FOLIAN_VERSION "\n"); return 0;
    case Action::UsageError:
      Write(Stream::Err, "folian-convert: " + command.error + "\n" + std::string(kUsage));
      return 2;
    case Action::Convert: break;
  }
  const Options& options = command.options;
  os::EndCleanlyOnStop();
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
