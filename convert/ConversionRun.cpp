#include "ConversionRun.h"

#include <atomic>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Batch.h"
#include "BookReader.h"
#include "Exceptions.h"
#include "Os.h"
#include "PagePipeline.h"
#include "BookFileSink.h"
#include "FolderSink.h"
#include "PageWriter.h"
#include "Text.h"

namespace folian {
namespace {

// Tells the host that the run has ended, however it is left.
class RunEnder {
 public:
  explicit RunEnder(ConversionHost& host) noexcept : host_(host) {}
  RunEnder(const RunEnder&) = delete;
  RunEnder& operator=(const RunEnder&) = delete;
  ~RunEnder() { host_.RunEnded(); }

 private:
  ConversionHost& host_;
};

// A page as the worker leaves it: its bytes, its note for the contents, and on Linux an
// unnamed file already made in the output folder for it, so that the writing thread
// only writes and names it.
struct BuiltPage {
  PageBytes bytes;
  std::string note;
  bool empty = false;  // no text: the book ended earlier than it did when counted
  os::UnnamedFile file;
};

// Pages built ahead: as many as fit in a budget of memory (a page's bytes are at most
// a few times its characters), never fewer than two nor more than 32.
constexpr std::size_t kRingBytes = 16 << 20;
std::size_t RingOfPages(std::size_t pageLength) noexcept {
  return std::clamp<std::size_t>(kRingBytes / (4 * pageLength), 2, 32);
}

// How many pages the worker must be ahead of the writing thread to make their files too,
// and to write them as well (then the writing thread only names them).
constexpr int kAheadToMakeFiles = 10;
constexpr int kAheadToWriteFiles = 20;

// The next page. The first pass read the whole text well-formed in its encoding: a
// text that breaks its rules now has changed since.
BuiltPage& NextPage(PagePipeline<BuiltPage>& pipeline, const std::string& bookName) {
  try {
    return pipeline.Next();
  } catch (const EMalformedText& e) {
    throw EBookChanged(bookName, "it is no longer well-formed at byte offset " + std::to_string(e.Offset()));
  }
}

}  // namespace

int PageCount(std::uint64_t length, std::size_t pageLength, const std::string& book) {
  return PageCount(length / pageLength + (length % pageLength != 0), book);
}

int PageCount(std::uint64_t pages, const std::string& book) {
  if (pages > static_cast<std::uint64_t>(INT_MAX))
    throw Exception("The book " + book + " would need more than " + std::to_string(INT_MAX) + " pages");
  return static_cast<int>(pages);
}

int RunConversion(ConversionHost& host) { return RunConversion(host, ConversionOptions{}); }

namespace {

// Builds the pages on the pipeline's worker thread: cuts each page's text from the
// joined text (by reading a page's length, or with a PageCutter where breaks fall
// between words or the unit is not a byte), brings it to UTF-8 where it is cut in a
// code page, builds it in the format, and makes (further ahead, writes) its file.
class PageMaker {
 public:
  PageMaker(BookReader& reader, const ConversionOptions& options, const PageSink& sink)
      : texts_(reader.Pages()),
        info_(reader.Info()),
        sink_(sink),
        builder_(options.format->MakeBuilder(info_)),
        contents_(!options.format->ContentsName().empty()) {}

  void Build(int number, BuiltPage& page, int ahead) {
    const PageText text = texts_->Next();
    page.empty = text.text.empty();
    const PageInfo info{number, info_, text.headings, text.marks};
    builder_->Build(page.bytes, info, text.text);
    if (contents_) builder_->ContentsNote(page.note, info, text.text);
    // The file is made (and, further ahead, written) here only while the worker is
    // ahead, and the writing thread gives it its name; when that thread catches up (a
    // book slow to decode), it makes and writes the files itself, and the two share the
    // work as each has time.
    const bool makeFile = ahead >= kAheadToMakeFiles && makeFilesAhead_.load(std::memory_order_relaxed);
    if (makeFile) sink_.FolderForFilesAhead(folder_, folderSeen_);
    page.file = !makeFile || folder_.empty() ? os::UnnamedFile() : os::UnnamedFile::Make(folder_);
    if (ahead >= kAheadToWriteFiles) page.file.Write(page.bytes.View());
  }

  // Cleared when the disk is full or file handles run out: files made ahead then hold
  // room that the page in its turn needs.
  void StopMakingFilesAhead() noexcept { makeFilesAhead_.store(false, std::memory_order_relaxed); }
  // Every page is built: the worker reads no more.
  void Done() noexcept { texts_.reset(); }

 private:
  std::unique_ptr<PageTexts> texts_;
  const BookInfo& info_;
  const PageSink& sink_;
  const std::unique_ptr<PageBuilder> builder_;
  const bool contents_;
  std::atomic<bool> makeFilesAhead_{true};
  std::string folder_;  // the worker's copy of the sink's folder
  unsigned folderSeen_ = 0;
};

// The files made ahead for pages built and not yet written are given up (the page the
// worker is building too, once it is built, so that none is made after); returns how
// many there were.
int GiveUpFilesAhead(PagePipeline<BuiltPage>& pipeline, PageMaker& maker) {
  maker.StopMakingFilesAhead();
  return pipeline.ForEachReady([](BuiltPage& ready) {
    const bool had = static_cast<bool>(ready.file);
    ready.file = os::UnnamedFile();
    return had;
  });
}

// The worker thread reads the book and builds the pages; only this thread writes them
// and speaks to the host, so the host sees one thread and the pages land in order.
void WritePages(ConversionHost& host, PageMaker& maker, PageSink& sink, int pages, const std::string& bookName,
                std::size_t pageLength) {
  PagePipeline<BuiltPage> pipeline(
      pages, [&](int number, BuiltPage& page, int ahead) { maker.Build(number, page, ahead); },
      RingOfPages(pageLength));
  for (int i = 0; i < pages; ++i) {
    host.PagesWritten(i);
    sink.StartPage();
    BuiltPage& page = NextPage(pipeline, bookName);
    // Every page of the text as first counted holds something.
    if (page.empty) throw EBookChanged(bookName, "its text ends earlier than before");
    sink.WritePage(i, page.bytes.View(), page.note, page.file, [&] { return GiveUpFilesAhead(pipeline, maker); });
  }
}

// The book named by the host, opened as the options say, and its reader.
std::unique_ptr<BookReader> OpenBook(const std::string& file, const ConversionOptions& options, std::string& name,
                                     std::optional<os::FileId>& identity) {
  const bool standardInput = options.dashIsStandardInput && file == "-";
  auto input = std::make_unique<os::InputFile>(
      standardInput ? std::string(kStandardInputName) : file,
      standardInput ? os::InputFile::Source::StandardInput : os::InputFile::Source::Path,
      standardInput ? options.endsAtZeroByte : os::EndsAtZeroByte());
  name = input->Name();
  identity = input->Identity();
  ReadingOptions reading{options.format,   options.pageLength, options.breakRule, options.bookName,
                         options.language, options.paragraphs, options.bookList,  options.encoding};
  // A book made as one file is cut by its chapters: the format takes it in large pages.
  if (options.format->Output() == OutputKind::OneFile) {
    reading.pageLength = kOneFilePageLength;
    reading.breakRule = BreakRule::Words;
  }
  return MakeBookReader(std::move(input), reading);
}

// When the book was last changed: its file's time; for standard input, SOURCE_DATE_EPOCH
// where it is set (so that builds of a book from a pipe can be the same), else now.
std::int64_t BookModifiedTime(const std::string& file, bool standardInput) {
  if (!standardInput) {
    if (const std::optional<std::int64_t> time = os::ModifiedTime(file)) return *time;
  } else if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (*end == '\0') return seconds;
  }
  return static_cast<std::int64_t>(std::time(nullptr));
}

// The sink that the format writes through: a file a page into the folder, or the book's
// one file there.
std::unique_ptr<PageSink> MakeSink(ConversionHost& host, const ConversionOptions& options, const BookReader& reader,
                                   int pages, const os::ProtectedFiles& books, os::FolderLocks& locks,
                                   const std::string& file) {
  const auto folder = [&host] { return host.OutputFolder(); };
  if (options.format->Output() == OutputKind::OneFile) {
    const bool standardInput = options.dashIsStandardInput && file == "-";
    std::string name = options.fileName.empty()
                           ? BookFolderName(standardInput ? "-" : file) + std::string(options.format->Extension())
                           : options.fileName;
    return std::make_unique<BookFileSink>(*options.format, reader.Info(), books, locks, folder, std::move(name),
                                          BookModifiedTime(file, standardInput), options.trimFolder);
  }
  return std::make_unique<FolderSink>(
      *options.format, reader.Info(), pages, books, locks, folder,
      FolderSink::Rules{options.trimFolder, options.makeFolderForEmptyBook, options.pagesNamed});
}

}  // namespace

int RunConversion(ConversionHost& host, const ConversionOptions& options) {
  if (options.pageLength == 0) throw Exception("The page length must be at least 1");
  const RunEnder ender(host);
  // Held until every file of the run is written, the contents last.
  os::FolderLocks ownLocks;
  os::FolderLocks& locks = options.folderLocks ? *options.folderLocks : ownLocks;
  std::string name;
  std::optional<os::FileId> identity;
  const std::string file = host.FileName();
  const std::unique_ptr<BookReader> reader = OpenBook(file, options, name, identity);
  const BookCount count = reader->Count(host);
  host.RunStarted(count.pages);

  os::ProtectedFiles books(options.otherBooks);
  if (identity) books.Add(*identity, name);
  const std::unique_ptr<PageSink> sink = MakeSink(host, options, *reader, count.pages, books, locks, file);
  {
    PageMaker maker(*reader, options, *sink);
    WritePages(host, maker, *sink, count.pages, name, count.pageLength);
    maker.Done();
  }
  // The book is let go as soon as its last page is built, so that whoever waits for the
  // run's end (the window's completion box) does not keep it from being edited.
  reader->Close();
  sink->Finish();
  host.RunFinished(count.pages);
  return count.pages;
}

}  // namespace folian
