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

namespace {

// What a run does, chosen once from its format, its options and its book: the passes
// over the book's text before the pages, and the unit its pages are cut in.
struct RunPlan {
  // Pages end between words: a pass of their own finds the breaks, which move every
  // later page.
  bool words = false;
  // The headings, for a format that shows them, are found before the pages: in the pass
  // that finds breaks between words, or in one of their own (this), which reads a book
  // in a single-byte code page as it is, a character a byte.
  bool headingPass = false;
  // Pages of Unicode text from a single-byte code page are cut in it, and each brought to
  // UTF-8 as it is built.
  bool inCodePage = false;
  // The headings' pass counts the text on the way (a book whose size is known).
  bool countInPass = false;
};

RunPlan MakePlan(const PageFormat& format, const ConversionOptions& options, Encoding encoding, bool sized) {
  RunPlan plan;
  plan.words = options.breakRule == BreakRule::Words;
  plan.headingPass = format.MarksParagraphs() && !plan.words;
  plan.inCodePage = !plan.words && format.Text() == TextKind::Unicode && UpperHalf(encoding);
  plan.countInPass = plan.headingPass && plan.inCodePage && sized;
  return plan;
}

// The book as the run reads it: its file (let go as soon as its last page is built, so
// that whoever waits for the run's end, the window's completion box, does not keep it
// from being edited), its encoding and its joined text.
struct OpenedBook {
  std::unique_ptr<os::InputFile> file;
  std::string name;  // as messages name it
  Encoding encoding = Encoding::Windows1251;
  RunPlan plan;
  std::unique_ptr<JoinedText> text;
};

OpenedBook OpenBook(ConversionHost& host, const ConversionOptions& options) {
  OpenedBook book;
  const std::string name = host.FileName();
  const bool standardInput = options.dashIsStandardInput && name == "-";
  book.file = std::make_unique<os::InputFile>(
      standardInput ? std::string(kStandardInputName) : name,
      standardInput ? os::InputFile::Source::StandardInput : os::InputFile::Source::Path,
      standardInput ? options.endsAtZeroByte : os::EndsAtZeroByte());
  book.name = book.file->Name();
  // The first pass over the book (for its length) also meets any failure of decoding.
  book.encoding = options.encoding ? options.encoding(*book.file) : Encoding::Windows1251;
  book.plan = MakePlan(*options.format, options, book.encoding, book.file->Size().has_value());
  book.text = std::make_unique<JoinedText>(*book.file, book.encoding, options.format->Text(), book.name,
                                           !book.plan.countInPass);
  return book;
}

// The book counted: its pages, its page length and its headings.
struct CountedBook {
  std::size_t pageLength = 0;
  int pages = 0;
  std::vector<Heading> headings;
};

// Finds the headings in a pass of their own, where the plan has one.
void HeadingPass(OpenedBook& book, HeadingFinder& finder) {
  JoinedText& text = *book.text;
  UnicodeText* const unicode = text.Unicode();
  const RunPlan& plan = book.plan;
  if (plan.inCodePage) unicode->ReadInCodePage(true);
  // A line end may stand for one byte of the book: the joined text is at most twice it.
  FindHeadings(text.Reader(), plan.countInPass ? 2 * *book.file->Size() + 2 : (plan.inCodePage ? 1 : 4) * text.Length(),
               finder, book.name);
  if (plan.inCodePage) unicode->ReadInCodePage(false);
  if (unicode) unicode->Count();  // where the pass did not (the book grew meanwhile)
}

CountedBook CountBook(OpenedBook& book, const ConversionOptions& options) {
  JoinedText& text = *book.text;
  const RunPlan& plan = book.plan;
  std::optional<HeadingFinder> finder;
  if (options.format->MarksParagraphs()) finder.emplace(plan.inCodePage ? text.Unicode()->CodePage() : nullptr);
  if (plan.headingPass) HeadingPass(book, *finder);
  CountedBook counted;
  // A page length beyond the book gives the same one page; the cutter holds no more.
  counted.pageLength =
      static_cast<std::size_t>(std::min<std::uint64_t>(options.pageLength, std::max<std::uint64_t>(text.Length(), 1)));
  FindingReader finding(text.Reader(), finder && plan.words ? &*finder : nullptr);
  // Single-byte text is cut exactly by reading a page's length.
  counted.pages = plan.words
                      ? PageCount(CountPages(finding, counted.pageLength, BreakRule::Words, text.Unit()), book.name)
                      : PageCount(text.Length(), counted.pageLength, book.name);
  if (finder) counted.headings = finder->Finish();
  return counted;
}

// Where the book's text ended at a zero byte, the host hears where.
void SayZeroByte(ConversionHost& host, OpenedBook& book) {
  if (!book.text->EndsAtZeroByte()) return;
  os::InputFile& file = *book.file;
  const std::uint64_t zero = FindZeroByte(file, book.encoding);
  const std::uint64_t end = zero + ZeroUnit(book.encoding);
  host.BookEndsAtZeroByte(zero, file.CopyEndsAtZeroByte()
                                    ? std::nullopt
                                    : std::optional<std::uint64_t>(std::max(file.Size().value_or(end), end) - end));
  book.text->Reader().Rewind();  // reads at offsets move the file's position on Windows
}

// The book as its pages show it: its language and paragraphs (told from samples of its
// text's start where the format shows them and they are not given), said to the host.
struct DescribedBook {
  std::string language;
  std::unique_ptr<HyphenatedWords> hyphenated;
  BookInfo info;
};

void DescribeBook(DescribedBook& described, ConversionHost& host, const ConversionOptions& options, OpenedBook& book,
                  const CountedBook& counted) {
  const PageFormat& format = *options.format;
  ByteReader& text = book.text->Reader();
  if (format.MarksLanguage()) {
    described.language = options.language.empty() ? std::string(GuessLanguage(ReadSample(text))) : options.language;
    host.BookLanguage(described.language);
  }
  BookInfo& info = described.info;
  info = BookInfo{options.bookName, described.language, options.bookList, counted.pages};
  info.wellFormedText = book.text->Unicode() != nullptr;
  info.toKoi8 = book.text->ToKoi8();
  if (!format.MarksParagraphs()) return;
  const std::string sample = ReadSample(text, kParagraphSampleBytes);
  info.paragraphs = TellParagraphs(sample, options.paragraphs);
  if (info.paragraphs.kind == ParagraphKind::Wrapped) {
    described.hyphenated = std::make_unique<HyphenatedWords>(sample);
    info.hyphenated = described.hyphenated.get();
  }
  host.BookParagraphs(info.paragraphs);
  info.headings = counted.headings;
}

// Builds the pages on the pipeline's worker thread: cuts each page's text from the
// joined text (by reading a page's length, or with a PageCutter where breaks fall
// between words or the unit is not a byte), brings it to UTF-8 where it is cut in a
// code page, builds it in the format, and makes (further ahead, writes) its file.
class PageMaker {
 public:
  PageMaker(OpenedBook& book, CountedBook& counted, const BookInfo& info, const ConversionOptions& options,
            const FolderSink& sink)
      : text_(*book.text),
        unicode_(book.plan.inCodePage ? book.text->Unicode() : nullptr),
        pageLength_(counted.pageLength),
        info_(info),
        sink_(sink),
        builder_(options.format->MakeBuilder(info)),
        contents_(!options.format->ContentsName().empty()) {
    const RunPlan& plan = book.plan;
    const bool byLength = !plan.words && (text_.Unit() == TextUnit::Byte || plan.inCodePage);
    window_.resize(byLength ? pageLength_ : 0);
    if (unicode_) {
      decoded_ = std::make_unique_for_overwrite<char[]>(3 * pageLength_);
      if (options.format->MarksParagraphs()) places_.emplace(counted.headings);
      unicode_->ReadInCodePage(true);
    }
    if (!byLength) cutter_ = std::make_unique<PageCutter>(text_.Reader(), pageLength_, options.breakRule, text_.Unit());
  }

  void Build(int number, BuiltPage& page, int ahead) {
    std::string_view text =
        cutter_ ? cutter_->Next()
                : std::string_view(window_.data(), ReadFull(text_.Reader(), window_.data(), pageLength_));
    if (unicode_) {
      const std::size_t characters = text.size();
      text = std::string_view(decoded_.get(), unicode_->ToUtf8(text, decoded_.get()));
      if (places_) places_->Page(text, characters);
    }
    page.empty = text.empty();
    builder_->Build(page.bytes, PageInfo{number, info_}, text);
    if (contents_) builder_->ContentsNote(page.note, PageInfo{number, info_}, text);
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
  void Done() noexcept { cutter_.reset(); }

 private:
  JoinedText& text_;
  UnicodeText* const unicode_;  // where pages are cut in a code page
  const std::size_t pageLength_;
  const BookInfo& info_;
  const FolderSink& sink_;
  const std::unique_ptr<PageBuilder> builder_;
  const bool contents_;
  std::string window_;
  std::unique_ptr<char[]> decoded_;
  std::optional<HeadingPlaces> places_;  // found in a code page, they stand at its characters until built
  std::unique_ptr<PageCutter> cutter_;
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
void WritePages(ConversionHost& host, PageMaker& maker, FolderSink& sink, int pages, const std::string& bookName,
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

}  // namespace

int RunConversion(ConversionHost& host, const ConversionOptions& options) {
  if (options.pageLength == 0) throw Exception("The page length must be at least 1");
  const RunEnder ender(host);
  // Held until every file of the run is written, the contents last.
  os::FolderLocks ownLocks;
  os::FolderLocks& locks = options.folderLocks ? *options.folderLocks : ownLocks;
  OpenedBook book = OpenBook(host, options);
  CountedBook counted = CountBook(book, options);
  SayZeroByte(host, book);
  DescribedBook described;
  DescribeBook(described, host, options, book, counted);
  host.RunStarted(counted.pages);

  os::ProtectedFiles books(options.otherBooks);
  if (book.file->Identity()) books.Add(*book.file->Identity(), book.name);
  FolderSink sink(*options.format, described.info, counted.pages, books, locks, [&] { return host.OutputFolder(); },
                  {options.trimFolder, options.makeFolderForEmptyBook, options.pagesNamed});
  {
    PageMaker maker(book, counted, described.info, options, sink);
    WritePages(host, maker, sink, counted.pages, book.name, counted.pageLength);
    maker.Done();
  }
  book.text.reset();
  book.file.reset();
  sink.Finish();
  host.RunFinished(counted.pages);
  return counted.pages;
}

}  // namespace folian
