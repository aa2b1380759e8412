#include "Batch.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ByteReader.h"
#include "ConversionRun.h"
#include "DetectEncoding.h"
#include "Os.h"
#include "PageWriter.h"
#include "ZippedBook.h"

namespace folian {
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

// The book's encoding: the options' own, or the one found in the book, told the host.
// `mayBeWindows1251` says whether a failure to read it in that encoding may be one of a
// book in Windows-1251.
Encoding ChooseEncoding(BatchHost& host, const RunOptions& options, ByteReader& file, bool& mayBeWindows1251) {
  if (options.encoding) {
    mayBeWindows1251 = MayBeWindows1251(*options.encoding, file);
    return *options.encoding;
  }
  const DetectedEncoding detected = DetectEncoding(file);
  mayBeWindows1251 = MayBeWindows1251(detected.encoding, file);
  host.EncodingDetected(detected);
  return detected.encoding;
}

// The files of every book of a run, which no file the run writes or removes may be.
os::ProtectedFiles IdentifyBooks(const std::vector<std::string>& books, bool dashIsStandardInput) {
  os::ProtectedFiles files;
  for (const std::string& book : books) {
    const bool standardInput = dashIsStandardInput && book == "-";
    const std::optional<os::FileId> id = standardInput ? os::IdentifyStandardInput() : os::IdentifyFile(book);
    if (id) files.Add(*id, standardInput ? std::string(kStandardInputName) : book);
  }
  return files;
}

// One book's conversion as the batch's host sees it: the book and its folder are the
// batch's, and the language its pages mark is kept for the index. Without a folder of
// its own, the folder is the host's, read as the run reads it.
class BookHost final : public ConversionHost {
 public:
  BookHost(BatchHost& host, const std::string& book, const std::string* folder) noexcept
      : host_(host), book_(book), folder_(folder) {}

  std::string FileName() override { return book_; }
  std::string OutputFolder() override { return folder_ ? *folder_ : host_.OutputFolder(); }
  void BookEndsAtZeroByte(std::uint64_t offset, std::optional<std::uint64_t> after) override {
    host_.BookEndsAtZeroByte(offset, after);
  }
  void BookLanguage(std::string_view language) override {
    language_ = language;
    host_.BookLanguage(language);
  }
  void BookParagraphs(const ParagraphStyle& style) override { host_.BookParagraphs(style); }
  void ImageLeftOut(std::string_view id, std::string_view reason) override { host_.ImageLeftOut(id, reason); }
  void ImagesKept(std::span<const BookImage> images) override {
    for (const BookImage& image : images) images_.push_back(image.file);
    host_.ImagesKept(images);
  }
  void BookTitle(std::string_view title, std::string_view author) override {
    title_ = title;
    host_.BookTitle(title, author);
  }
  void RunStarted(int pages) override { host_.RunStarted(pages); }
  void PagesWritten(int written) override { host_.PagesWritten(written); }
  void RunFinished(int pages) override { host_.RunFinished(pages); }
  void RunEnded() noexcept override { host_.RunEnded(); }

  std::string& Language() noexcept { return language_; }
  std::vector<std::string>& Images() noexcept { return images_; }
  std::string& Title() noexcept { return title_; }

 private:
  BatchHost& host_;
  const std::string& book_;
  const std::string* folder_;
  std::string language_;
  std::vector<std::string> images_;  // the files of the images written
  std::string title_;                // the book's own, where its first lines give one
};

// What a book's conversion is given besides the run's options: the book, its folder
// (null: the host's), the name its pages show, and the link to the batch's index.
struct BookJob {
  const std::string& book;
  const std::string* folder;
  std::string title;
  std::string bookList;
  std::string fileName = {};  // for a format that writes one file
};

// A book converted: its page count, the language its pages mark, the files of its images,
// and its own title (empty where it gives none).
struct Converted {
  int pages;
  std::string language;
  std::vector<std::string> images;
  std::string title;
};

// Converts one book; returns what came of it, or throws the failure that stopped it.
// The folder's lock goes into `locks`, which the caller holds while it tidies the folder
// after.
Converted ConvertBook(BatchHost& host, const RunOptions& options, const os::ProtectedFiles& books, const BookJob& job,
                      os::FolderLocks& locks, bool& mayBeWindows1251) {
  ConversionOptions run;
  run.pagesNamed = options.pagesNamed;
  run.pageLength = options.pageLength;
  run.breakRule = options.breakRule;
  run.format = options.format;
  run.bookName = job.title;
  run.language = options.language;
  run.paragraphs = options.paragraphs;
  run.bookList = job.bookList;
  run.fileName = job.fileName;
  run.encoding = [&](ByteReader& file) { return ChooseEncoding(host, options, file, mayBeWindows1251); };
  run.dashIsStandardInput = options.dashIsStandardInput;
  run.trimFolder = options.trimFolder;
  run.makeFolderForEmptyBook = options.makeFolderForEmptyBook;
  run.otherBooks = &books;
  run.folderLocks = &locks;
  // A text that ends at a zero byte is read from standard input only to there, as it is
  // taken from a file; UTF-16 holds zero bytes, and so does a zip archive (a zipped
  // FictionBook, whatever --from says of plain text).
  if (options.encoding)
    run.endsAtZeroByte = [encoding = *options.encoding](std::string_view head) {
      return encoding != Encoding::UTF16 && !StartsAsZipArchive(head);
    };
  else
    run.endsAtZeroByte = [](std::string_view head) { return !MayHoldZeroBytes(head) && !StartsAsZipArchive(head); };
  BookHost bookHost(host, job.book, job.folder);
  const int pages = RunConversion(bookHost, run);
  if (options.format->Output() == OutputKind::OneFile)
    host.BookFileWritten(JoinPath(FolderPath(bookHost.OutputFolder(), options.trimFolder), job.fileName));
  return {pages, std::move(bookHost.Language()), std::move(bookHost.Images()), std::move(bookHost.Title())};
}

// After `pages` pages and the image files `images` went into `folder` (a folder text):
// the pages of an earlier, longer book that are still there, and with a format that
// shows images the image files that this run did not write, are told the host, or
// removed with `clean`, so that the last page's link does not lead into them unsaid; a
// file that is one of `books` is never one of them. False when one could not be removed.
bool TidyEarlierPages(BatchHost& host, const RunOptions& options, const os::ProtectedFiles& books,
                      const std::string& folder, const Converted& converted) {
  const int pages = converted.pages;
  if (!options.tellEarlierPages || options.format->Output() == OutputKind::OneFile) return true;
  const std::string path(FolderPath(folder, options.trimFolder));
  if (options.clean) os::RemoveStrayTemporaryFiles(path, books);
  const std::vector<std::string> earlier = EarlierPages(path, pages, books, options.format->Extension(),
                                                        options.format->ShowsImages() ? &converted.images : nullptr);
  if (earlier.empty()) return true;
  if (!options.clean) {
    host.EarlierPagesFound(path, earlier);
    return true;
  }
  bool removed = true;
  for (const std::string& name : earlier) {
    const std::string page = JoinPath(path, name);
    const int error = os::RemoveFile(page);
    if (error == 0) continue;
    host.EarlierPageNotRemoved(page, error);
    removed = false;
  }
  if (removed) host.EarlierPagesRemoved(path, earlier);
  return removed;
}

// The name of the one file that a format of OneFile writes the book as; empty for others.
std::string OneFileName(const RunOptions& options, const std::string& book, const std::string& folder) {
  if (options.format->Output() != OutputKind::OneFile) return {};
  return BookFileNames({book}, folder, options.format->Extension()).front();
}

// A run of one book, into the host's folder.
BatchOutcome ConvertOne(BatchHost& host, const RunOptions& options, const os::ProtectedFiles& books,
                        const std::string& book) {
  const std::string folder = host.OutputFolder();
  bool mayBeWindows1251 = false;
  host.BookStarted(0, book, folder);
  try {
    os::FolderLocks locks;  // the folder's, until it is tidied
    const BookJob job{book, nullptr, BookTitle(book, folder), {}, OneFileName(options, book, folder)};
    const Converted converted = ConvertBook(host, options, books, job, locks, mayBeWindows1251);
    host.BookDone(converted.pages);
    return {1, TidyEarlierPages(host, options, books, folder, converted) ? 0 : 1, true};
  } catch (const std::exception& e) {
    host.BookFailed(e, mayBeWindows1251);
  }
  return {1, 1, true};
}

// Puts files whole into one folder, as the pages go into theirs, replacing none of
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

// The batch's index of the books `converted` in `outdir` (a path), unless one of the
// batch's books stands there. False, told the host, when it could not be written.
bool WriteBatchIndex(BatchHost& host, const PageFormat& format, const std::string& outdir,
                     const os::ProtectedFiles& books, const std::vector<BatchBook>& converted) {
  try {
    FolderWriter writer(outdir, books);
    const std::string_view index = format.BatchIndexName();
    writer.Check([&](std::string_view name) { return IsFileName(name, index); });
    writer.Write(index, format.BatchIndex(converted));
    host.IndexWritten(JoinPath(writer.Folder(), index), converted.size());
    return true;
  } catch (const std::exception& e) {
    host.IndexFailed(e, outdir);
    return false;
  }
}

// A run of many books in a format of one file a book: each book's file in the host's
// folder.
BatchOutcome ConvertManyFiles(BatchHost& host, const RunOptions& options, const os::ProtectedFiles& books,
                              const std::vector<std::string>& list) {
  const std::string outdir = host.OutputFolder();
  const std::vector<std::string> names = BookFileNames(list, outdir, options.format->Extension());
  BatchOutcome outcome{static_cast<int>(list.size()), 0, true};
  for (std::size_t i = 0; i < list.size(); ++i) {
    host.BookStarted(static_cast<int>(i), list[i], outdir);
    try {
      os::FolderLocks locks;
      bool mayBeWindows1251 = false;
      const BookJob job{list[i], &outdir, BookTitle(list[i], outdir), {}, names[i]};
      host.BookDone(ConvertBook(host, options, books, job, locks, mayBeWindows1251).pages);
    } catch (const std::exception& e) {
      ++outcome.failed;
      host.BookFailed(e, false);
    }
  }
  return outcome;
}

// A run of many books, each into its own subfolder of the host's folder.
BatchOutcome ConvertMany(BatchHost& host, const RunOptions& options, const os::ProtectedFiles& books,
                         const std::vector<std::string>& list) {
  // The folder as given; a blank one is empty, so that every book fails with the page
  // writer's own message rather than landing at the root.
  const std::string outdir(FolderPath(host.OutputFolder(), options.trimFolder));
  // The batch's index, where the format has one, stands beside the books' folders.
  const std::string_view index = options.format->BatchIndexName();
  const std::vector<std::string> names =
      BatchFolderNames(list, index.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(index)});
  const std::string bookList = index.empty() ? std::string() : "../" + std::string(index);
  BatchOutcome outcome{static_cast<int>(list.size()), 0, true};
  std::vector<BatchBook> converted;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& book = list[i];
    const std::string folder = outdir.empty() ? std::string() : JoinPath(outdir, names[i]);
    host.BookStarted(static_cast<int>(i), book, folder);
    try {
      os::FolderLocks locks;  // this book's folder, until it is tidied
      bool mayBeWindows1251 = false;
      const BookJob job{book, &folder, BookTitle(book, folder), bookList};
      Converted result = ConvertBook(host, options, books, job, locks, mayBeWindows1251);
      host.BookDone(result.pages);
      converted.push_back(
          {result.title.empty() ? job.title : result.title, names[i], result.pages, std::move(result.language)});
      if (!TidyEarlierPages(host, options, books, folder, result)) ++outcome.failed;
    } catch (const std::exception& e) {
      ++outcome.failed;
      host.BookFailed(e, false);
    }
  }
  if (!index.empty() && !converted.empty())
    outcome.indexed = WriteBatchIndex(host, *options.format, outdir, books, converted);
  return outcome;
}

}  // namespace

BatchOutcome RunBatch(BatchHost& host, const std::vector<std::string>& books, const RunOptions& options) {
  const os::ProtectedFiles files = IdentifyBooks(books, options.dashIsStandardInput);
  if (books.size() == 1) return ConvertOne(host, options, files, books.front());
  if (options.format->Output() == OutputKind::OneFile) return ConvertManyFiles(host, options, files, books);
  return ConvertMany(host, options, files, books);
}

}  // namespace folian
