#include "ConversionRun.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "BookText.h"
#include "Exceptions.h"
#include "Os.h"
#include "PagePipeline.h"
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

// A page as the worker leaves it: its bytes, and on Linux an unnamed file already made
// in the output folder for them, so that the writing thread only writes and names it.
class BuiltPage {
 public:
  // Room for a page of `textSize` characters, kept from page to page (never cleared).
  char* Room(std::size_t textSize) {
    const std::size_t needed = MaxPageSize(textSize);
    if (needed > capacity_) {
      buffer_ = std::make_unique_for_overwrite<char[]>(needed);
      capacity_ = needed;
    }
    return buffer_.get();
  }
  void SetSize(std::size_t size) noexcept { size_ = size; }
  std::string_view Bytes() const noexcept { return {buffer_.get(), size_}; }

  os::UnnamedFile file;

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0, size_ = 0;
};

// How many pages the worker must be ahead of the writing thread to make their files too,
// and to write them as well (then the writing thread only names them).
constexpr int kAheadToMakeFiles = 10;
constexpr int kAheadToWriteFiles = 20;

// The folder the pages go to, as the writing thread last checked it (and found that the
// book is not among its pages); empty until then. The worker makes pages' files in it.
class SharedFolder {
 public:
  void Set(std::string_view folder) {
    const std::lock_guard lock(mutex_);
    folder_ = folder;
  }
  std::string Get() const {
    const std::lock_guard lock(mutex_);
    return folder_;
  }

 private:
  mutable std::mutex mutex_;
  std::string folder_;
};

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

int RunConversion(ConversionHost& host, const ConversionOptions& options) {
  const std::size_t pageLength = options.pageLength;
  if (pageLength == 0) throw Exception("The page length must be at least 1");
  const RunEnder ender(host);
  const std::string name = host.FileName();
  const bool standardInput = options.dashIsStandardInput && name == "-";
  os::InputFile file(standardInput ? std::string(kStandardInputName) : name,
                     standardInput ? os::InputFile::Source::StandardInput : os::InputFile::Source::Path);
  // The first pass over the book (for its length) also meets any failure of decoding.
  const std::unique_ptr<ByteReader> decoded = options.decode ? options.decode(file) : nullptr;
  BookText book(decoded ? *decoded : static_cast<ByteReader&>(file), BookText::kSplitFrom, file.Name());
  const bool words = options.breakRule == BreakRule::Words;
  // Breaks between words move every later page, so they are found in a pass of their own.
  const int pages = words ? PageCount(CountPages(book, pageLength, BreakRule::Words, TextUnit::Byte), file.Name())
                          : PageCount(book.Length(), pageLength, file.Name());

  host.RunStarted(pages);

  os::ProtectedFiles books(options.otherBooks);
  if (file.Identity()) books.Add(*file.Identity(), file.Name());
  if (pages == 0 && options.makeFolderForEmptyBook) {
    const std::string folder(FolderPath(host.OutputFolder(), options.trimFolder));
    std::string level;
    if (folder.empty()) throw Exception("Unable to create directory");
    if (const int error = ForceDirectories(folder, &level))
      throw Exception("Unable to create directory", level + ": " + os::ErrorText(error));
  }

  // The worker thread reads the book and builds the pages; only this thread writes them
  // and speaks to the host, so the host sees one thread and the pages land in order.
  std::string text(words ? 0 : pageLength, '\0');
  std::unique_ptr<PageCutter> cutter =
      words ? std::make_unique<PageCutter>(book, pageLength, BreakRule::Words, TextUnit::Byte) : nullptr;
  SharedFolder sharedFolder;
  // Cleared when the disk is full or file handles run out: files made ahead then hold
  // room that the page in its turn needs.
  std::atomic<bool> makeFilesAhead{true};
  PagePipeline<BuiltPage> pipeline(pages, [&](int number, BuiltPage& page, int ahead) {
    const std::string_view pageText =
        cutter ? cutter->Next() : std::string_view(text.data(), book.Read(text.data(), pageLength));
    page.SetSize(BuildPage(pageText, number, page.Room(pageText.size())));
    // The file is made (and, further ahead, written) here only while the worker is
    // ahead, and the writing thread gives it its name; when that thread catches up (a
    // book slow to decode), it makes and writes the files itself, and the two share the
    // work as each has time.
    const bool makeFile = ahead >= kAheadToMakeFiles && makeFilesAhead.load(std::memory_order_relaxed);
    const std::string folder = makeFile ? sharedFolder.Get() : std::string();
    page.file = folder.empty() ? os::UnnamedFile() : os::UnnamedFile::Make(folder);
    if (ahead >= kAheadToWriteFiles) page.file.Write(page.Bytes());
  });

  PageWriter writer(options.trimFolder);
  writer.Protect(&books);
  std::optional<std::string> checkedFolder;
  for (int i = 0; i < pages; ++i) {
    host.PagesWritten(i);
    const std::string folder = host.OutputFolder();
    if (folder != checkedFolder) {
      const std::string path(FolderPath(folder, options.trimFolder));
      RefuseToOverwriteBook(books, path, [pages](std::string_view fileName) {
        const std::optional<std::uint64_t> number = PageNumberOf(fileName);
        return number && *number < static_cast<std::uint64_t>(pages);
      });
      os::RemoveStrayTemporaryFiles(path, books);
      checkedFolder = folder;
      sharedFolder.Set(path);
    }
    BuiltPage& page = pipeline.Next();
    for (;;) {
      try {
        writer.WritePage(folder, i, page.Bytes(), &page.file);
        break;
      } catch (const EStreamError& e) {
        // A full disk, or no more file handles: the files made ahead are given up, and no
        // more made, and the page is tried again while that freed any.
        if (!os::IsOutOfRoom(e.SystemError())) throw;
        makeFilesAhead.store(false, std::memory_order_relaxed);
        const int freed = pipeline.ForEachReady([](BuiltPage& ready) {
          const bool had = static_cast<bool>(ready.file);
          ready.file = os::UnnamedFile();
          return had;
        });
        if (freed == 0) throw;
      }
    }
  }

  host.RunFinished(pages);
  return pages;
}

}  // namespace folian
