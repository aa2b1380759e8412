#include "ConversionRun.h"

#include <atomic>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BookLanguage.h"
#include "BookText.h"
#include "UnicodeText.h"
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

// A page as the worker leaves it: its bytes, its note for the contents, and on Linux an
// unnamed file already made in the output folder for it, so that the writing thread
// only writes and names it.
struct BuiltPage {
  PageBytes bytes;
  std::string note;
  bool empty = false;  // no text: the book ended earlier than it did when counted
  os::UnnamedFile file;
};

// The book's joined text as the format takes it: the file's bytes a character a byte
// (MakeWmlText), or brought to UTF-8, each line ended by CR LF; read once to count its
// characters, then again for the pages.
class JoinedText {
 public:
  // With `count` false, Unicode text of a single-byte code page is left to be counted
  // by a pass over it (UnicodeText).
  JoinedText(ByteReader& file, Encoding encoding, TextKind kind, const std::string& name, bool count = true) {
    if (kind == TextKind::Unicode) {
      unicode_ = std::make_unique<UnicodeText>(file, encoding, count);
      return;
    }
    WmlText wml = MakeWmlText(encoding, file);
    decoder_ = std::move(wml.reader);
    toKoi8_ = wml.toKoi8;
    bytes_ = std::make_unique<BookText>(decoder_ ? *decoder_ : file, BookText::kSplitFrom, name);
  }
  ByteReader& Reader() noexcept { return unicode_ ? static_cast<ByteReader&>(*unicode_) : *bytes_; }
  // The text in Unicode (for a format whose pages are in UTF-8); else null.
  UnicodeText* Unicode() noexcept { return unicode_.get(); }
  std::uint64_t Length() const noexcept { return unicode_ ? unicode_->Length() : bytes_->Length(); }
  bool EndsAtZeroByte() const noexcept { return unicode_ ? unicode_->EndsAtZeroByte() : bytes_->EndsAtZeroByte(); }
  TextUnit Unit() const noexcept { return unicode_ ? TextUnit::Utf8 : TextUnit::Byte; }
  // What brings text of bytes to the KOI8-R of WML pages (BookInfo::toKoi8).
  const ByteMap* ToKoi8() const noexcept { return toKoi8_; }

 private:
  const ByteMap* toKoi8_ = &kWinToKOI;
  std::unique_ptr<ByteReader> decoder_;
  std::unique_ptr<BookText> bytes_;
  std::unique_ptr<UnicodeText> unicode_;
};

// The joined text as it is read for a pass, shown to a heading finder on the way (where
// there is one).
class FindingReader final : public ByteReader {
 public:
  FindingReader(ByteReader& text, HeadingFinder* finder) noexcept : text_(text), finder_(finder) {}
  std::size_t Read(char* buffer, std::size_t max) override {
    const std::size_t n = text_.Read(buffer, max);
    if (finder_) finder_->Add(std::string_view(buffer, n));
    return n;
  }
  void Rewind() override { text_.Rewind(); }

 private:
  ByteReader& text_;
  HeadingFinder* finder_;
};

// Reads `max` bytes of `text` to `out`, fewer only at its end (a read may stop short of
// what it was asked, to keep a CR with its LF).
std::size_t ReadFull(ByteReader& text, char* out, std::size_t max) {
  std::size_t got = 0;
  while (got < max) {
    const std::size_t n = text.Read(out + got, max - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

// A pass of its own over `text` (at most `most` bytes) that shows it to `finder`, to its
// end: the text is read and decoded on a worker thread while the pieces read before are
// looked at here, in order; then it is rewound.
void FindHeadings(ByteReader& text, std::uint64_t most, HeadingFinder& finder, const std::string& bookName) {
  constexpr std::size_t kPiece = 256 * 1024;
  // Every read but the last fills its piece up to the last whole character, but for
  // three bytes at most; a read at the end gives nothing.
  const std::uint64_t pieces = most / (kPiece - 3) + 2;
  {
    PagePipeline<std::string> reading(
        PageCount(pieces, bookName),
        [&](int, std::string& piece, int) {
          piece.resize(kPiece);
          piece.resize(text.Read(piece.data(), kPiece));
        },
        4);
    for (std::uint64_t i = 0; i < pieces; ++i) {
      const std::string& piece = reading.Next();
      if (piece.empty()) break;
      finder.Add(piece);
    }
  }  // the worker, which may be reading past the end, is stopped before the text is rewound
  text.Rewind();
}

// The contents of a format that has them, written as the pages are: collected a piece
// at a time and appended to a file that takes its name after the last page.
class Contents {
 public:
  Contents(const PageFormat& format, const BookInfo& book) noexcept : format_(format), book_(book) {}
  bool Wanted() const noexcept { return !format_.ContentsName().empty(); }

  // Starts the file in `folder` (a path, made already) with the contents' head.
  void Start(const std::string& folder) {
    folder_ = folder;
    path_ = JoinPath(folder, format_.ContentsName());
    if (const int error = file_.Start(folder)) throw EFCreateError(path_, os::ErrorText(error), error);
    format_.ContentsHead(buffer_, book_);
  }
  bool Started() const noexcept { return file_.Started(); }
  void Add(int number, std::string_view note) {
    format_.ContentsEntry(buffer_, book_, number, note);
    if (buffer_.size() >= kFlushFrom) Flush();
  }
  // The tail, and the file named.
  void Finish(PageWriter& writer) {
    format_.ContentsTail(buffer_, book_);
    Flush();
    writer.NameFile(folder_, format_.ContentsName(), file_);
  }

 private:
  static constexpr std::size_t kFlushFrom = 64 * 1024;
  void Flush() {
    file_.Append(buffer_, path_);
    buffer_.clear();
  }

  const PageFormat& format_;
  const BookInfo& book_;
  std::string folder_, path_, buffer_;
  os::FileBuilder file_;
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

// The folder the pages go to, as the writing thread last checked it (and found that the
// book is not among its pages); empty until then. The worker makes pages' files in it.
class SharedFolder {
 public:
  void Set(std::string_view folder) {
    const std::lock_guard lock(mutex_);
    folder_ = folder;
    changes_.fetch_add(1, std::memory_order_release);
  }
  // Brings `copy` up to date, taking the folder again only where it changed since
  // (`seen` counts the changes that `copy` holds): the worker asks for every page.
  void Get(std::string& copy, unsigned& seen) const {
    if (changes_.load(std::memory_order_acquire) == seen) return;
    const std::lock_guard lock(mutex_);
    copy = folder_;
    seen = changes_.load(std::memory_order_relaxed);
  }

 private:
  mutable std::mutex mutex_;
  std::string folder_;
  std::atomic<unsigned> changes_{0};
};

// The bytes of the zero character that can end a text in `encoding`.
std::size_t ZeroUnit(Encoding encoding) noexcept { return encoding == Encoding::UTF16 ? 2 : 1; }

// The offset of the zero byte that ends the text of `file`, a book in `encoding` (in
// UTF-16 a zero unit); looked for only once the text is known to end at one, by reads
// at offsets.
std::uint64_t FindZeroByte(os::InputFile& file, Encoding encoding) {
  if (const std::optional<std::uint64_t>& copied = file.CopyEndsAtZeroByte()) return *copied;
  const std::unique_ptr<ByteReader> bytes = file.Slice(0, file.Size().value_or(0));
  const std::size_t unit = ZeroUnit(encoding);
  std::string piece(1 << 16, '\0');
  std::uint64_t at = 0;
  std::size_t kept = 0;  // a unit that the last read cut, at the piece's start
  while (const std::size_t n = bytes->Read(piece.data() + kept, piece.size() - kept)) {
    const std::size_t end = kept + n;
    std::size_t i = 0;
    for (; i + unit <= end; i += unit)
      if (piece[i] == '\0' && piece[i + unit - 1] == '\0') return at + i;
    at += i;
    kept = end - i;
    std::memmove(piece.data(), piece.data() + i, kept);
  }
  return at;  // the book changed: it no longer holds one
}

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

int RunConversion(ConversionHost& host, const ConversionOptions& options) {
  if (options.pageLength == 0) throw Exception("The page length must be at least 1");
  const PageFormat& format = *options.format;
  const RunEnder ender(host);
  // Held until every file of the run is written, the contents last.
  os::FolderLocks ownLocks;
  os::FolderLocks& locks = options.folderLocks ? *options.folderLocks : ownLocks;
  const std::string name = host.FileName();
  const bool standardInput = options.dashIsStandardInput && name == "-";
  // The book is let go as soon as its last page is built, so that whoever waits for the
  // run's end (the window's completion box) does not keep it from being edited.
  auto file = std::make_unique<os::InputFile>(
      standardInput ? std::string(kStandardInputName) : name,
      standardInput ? os::InputFile::Source::StandardInput : os::InputFile::Source::Path,
      standardInput ? options.endsAtZeroByte : os::EndsAtZeroByte());
  const std::string bookName = file->Name();
  // The first pass over the book (for its length) also meets any failure of decoding.
  const Encoding encoding = options.encoding ? options.encoding(*file) : Encoding::Windows1251;
  const bool words = options.breakRule == BreakRule::Words;
  // The headings, for a format that shows them, are found in a pass over the joined text
  // before the pages: the pass that finds breaks between words, or one of their own. A
  // pass of their own reads a book in a single-byte code page as it is, a character a
  // byte, and counts it on the way.
  const bool headingPass = format.MarksParagraphs() && !words;
  // Pages of Unicode text from a single-byte code page are cut in it, and each brought to
  // UTF-8 as it is built.
  const bool inCodePage = !words && format.Text() == TextKind::Unicode && UpperHalf(encoding);
  const std::optional<std::uint64_t> fileSize = file->Size();
  const bool countInPass = headingPass && inCodePage && fileSize;
  auto joined = std::make_unique<JoinedText>(*file, encoding, format.Text(), bookName, !countInPass);
  JoinedText& text = *joined;
  UnicodeText* const unicode = text.Unicode();
  std::optional<HeadingFinder> finder;
  if (format.MarksParagraphs()) finder.emplace(inCodePage ? unicode->CodePage() : nullptr);
  if (headingPass) {
    if (inCodePage) unicode->ReadInCodePage(true);
    // A line end may stand for one byte of the book: the joined text is at most twice it.
    FindHeadings(text.Reader(), countInPass ? 2 * *fileSize + 2 : (inCodePage ? 1 : 4) * text.Length(), *finder,
                 bookName);
    if (inCodePage) unicode->ReadInCodePage(false);
    if (unicode) unicode->Count();  // where the pass did not (the book grew meanwhile)
  }
  // A page length beyond the book gives the same one page; the cutter holds no more.
  const auto pageLength =
      static_cast<std::size_t>(std::min<std::uint64_t>(options.pageLength, std::max<std::uint64_t>(text.Length(), 1)));
  FindingReader finding(text.Reader(), finder && words ? &*finder : nullptr);
  // Breaks between words move every later page, so they are found in a pass of their
  // own; single-byte text is cut exactly by reading a page's length.
  const int pages = words ? PageCount(CountPages(finding, pageLength, BreakRule::Words, text.Unit()), bookName)
                          : PageCount(text.Length(), pageLength, bookName);
  std::vector<Heading> headings = finder ? finder->Finish() : std::vector<Heading>();
  if (text.EndsAtZeroByte()) {
    const std::uint64_t zero = FindZeroByte(*file, encoding);
    const std::uint64_t end = zero + ZeroUnit(encoding);
    host.BookEndsAtZeroByte(zero, file->CopyEndsAtZeroByte()
                                      ? std::nullopt
                                      : std::optional<std::uint64_t>(std::max(fileSize.value_or(end), end) - end));
    text.Reader().Rewind();  // reads at offsets move the file's position on Windows
  }
  // Found in a code page, they stand at its characters until their pages are built.
  std::optional<HeadingPlaces> places;
  if (finder && inCodePage) places.emplace(headings);

  // The language, for a format that marks it, from a sample of the text's start.
  const std::string language = !format.MarksLanguage()    ? std::string()
                               : options.language.empty() ? std::string(GuessLanguage(ReadSample(text.Reader())))
                                                          : options.language;
  if (format.MarksLanguage()) host.BookLanguage(language);
  BookInfo book{options.bookName, language, options.bookList, pages};
  book.wellFormedText = text.Unicode() != nullptr;
  book.toKoi8 = text.ToKoi8();
  // The paragraphs, for a format that shows them, from a larger sample of the start.
  std::unique_ptr<HyphenatedWords> hyphenated;
  if (format.MarksParagraphs()) {
    const std::string sample = ReadSample(text.Reader(), kParagraphSampleBytes);
    book.paragraphs = TellParagraphs(sample, options.paragraphs);
    if (book.paragraphs.kind == ParagraphKind::Wrapped) {
      hyphenated = std::make_unique<HyphenatedWords>(sample);
      book.hyphenated = hyphenated.get();
    }
    host.BookParagraphs(book.paragraphs);
    book.headings = headings;
  }

  host.RunStarted(pages);

  os::ProtectedFiles books(options.otherBooks);
  if (file->Identity()) books.Add(*file->Identity(), bookName);
  const std::string_view extension = format.Extension();
  const auto writes = [&](std::string_view fileName) { return RunWritesFile(fileName, pages, format); };
  PageWriter writer(options.trimFolder);
  writer.Protect(&books);
  Contents contents(format, book);

  // The worker thread reads the book and builds the pages; only this thread writes them
  // and speaks to the host, so the host sees one thread and the pages land in order.
  // A single-byte book's pages are cut from its text in its code page, a character a
  // byte, and each is brought to UTF-8 as it is built.
  const bool byLength = !words && (text.Unit() == TextUnit::Byte || inCodePage);
  std::string window(byLength ? pageLength : 0, '\0');
  const auto decoded = std::make_unique_for_overwrite<char[]>(inCodePage ? 3 * pageLength : 0);
  if (inCodePage) unicode->ReadInCodePage(true);
  std::unique_ptr<PageCutter> cutter =
      byLength ? nullptr : std::make_unique<PageCutter>(text.Reader(), pageLength, options.breakRule, text.Unit());
  const std::unique_ptr<PageBuilder> builder = format.MakeBuilder(book);
  SharedFolder sharedFolder;
  std::string workerFolder;  // the worker's copy of it
  unsigned workerFolderSeen = 0;
  // Cleared when the disk is full or file handles run out: files made ahead then hold
  // room that the page in its turn needs.
  std::atomic<bool> makeFilesAhead{true};
  PagePipeline<BuiltPage> pipeline(
      pages,
      [&](int number, BuiltPage& page, int ahead) {
        std::string_view pageText =
            cutter ? cutter->Next()
                   : std::string_view(window.data(), ReadFull(text.Reader(), window.data(), pageLength));
        if (inCodePage) {
          const std::size_t characters = pageText.size();
          pageText = std::string_view(decoded.get(), unicode->ToUtf8(pageText, decoded.get()));
          if (places) places->Page(pageText, characters);
        }
        page.empty = pageText.empty();
        builder->Build(page.bytes, PageInfo{number, book}, pageText);
        if (contents.Wanted()) builder->ContentsNote(page.note, PageInfo{number, book}, pageText);
        // The file is made (and, further ahead, written) here only while the worker is
        // ahead, and the writing thread gives it its name; when that thread catches up (a
        // book slow to decode), it makes and writes the files itself, and the two share the
        // work as each has time.
        const bool makeFile = ahead >= kAheadToMakeFiles && makeFilesAhead.load(std::memory_order_relaxed);
        if (makeFile) sharedFolder.Get(workerFolder, workerFolderSeen);
        page.file = !makeFile || workerFolder.empty() ? os::UnnamedFile() : os::UnnamedFile::Make(workerFolder);
        if (ahead >= kAheadToWriteFiles) page.file.Write(page.bytes.View());
      },
      RingOfPages(pageLength));

  std::optional<std::string> checkedFolder;
  std::string path;  // the folder that checkedFolder names
  for (int i = 0; i < pages; ++i) {
    host.PagesWritten(i);
    const std::string folder = host.OutputFolder();
    if (folder != checkedFolder) {
      path = FolderPath(folder, options.trimFolder);
      CheckFolderBeforeWriting(locks, books, path, writes);
      checkedFolder = folder;
      sharedFolder.Set(path);
    }
    BuiltPage& page = NextPage(pipeline, bookName);
    // Every page of the text as first counted holds something.
    if (page.empty) throw EBookChanged(bookName, "its text ends earlier than before");
    const std::string pageName = PageFileName(i, extension);
    for (;;) {
      try {
        const os::StopsHeld held;
        writer.WriteFile(folder, pageName, page.bytes.View(), &page.file);
        if (options.pagesNamed) options.pagesNamed->store(i + 1);
        break;
      } catch (const EStreamError& e) {
        // A full disk, or no more file handles: no more files are made ahead, and those
        // made are given up (the page the worker is building too, once it is built, so
        // that none is made after), and the page is tried again while that freed any.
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
    // The contents go into the folder of the first page, which is there now.
    if (contents.Wanted()) {
      if (!contents.Started()) contents.Start(path);
      contents.Add(i, page.note);
    }
  }

  // Every page is built: the worker reads no more.
  cutter.reset();
  joined.reset();
  file.reset();

  if (pages == 0 && (options.makeFolderForEmptyBook || contents.Wanted())) {
    // A book of no pages: its folder, and its contents that say so.
    path = FolderPath(host.OutputFolder(), options.trimFolder);
    std::string level;
    if (path.empty()) throw Exception("Unable to create directory");
    if (const int error = ForceDirectories(path, &level))
      throw Exception("Unable to create directory", level + ": " + os::ErrorText(error));
    CheckFolderBeforeWriting(locks, books, path, writes);
    if (contents.Wanted()) contents.Start(path);
  }
  if (contents.Wanted()) contents.Finish(writer);

  host.RunFinished(pages);
  return pages;
}

}  // namespace folian
