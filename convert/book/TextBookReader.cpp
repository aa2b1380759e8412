#include "TextBookReader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BookLanguage.h"
#include "FictionBookText.h"
#include "ZippedBook.h"
#include "BookText.h"
#include "ConversionRun.h"
#include "Exceptions.h"
#include "Headings.h"
#include "PagePipeline.h"
#include "Text.h"
#include "UnicodeText.h"

namespace folian {
namespace {

// The book's joined text as the format takes it: the file's bytes a character a byte
// (MakeWmlText), or brought to UTF-8, each line ended by CR LF; read once to count its
// characters, then again for the pages.
class JoinedText {
 public:
  // With `count` false, Unicode text is left to be counted by a pass over it
  // (UnicodeText).
  JoinedText(ByteReader& file, Encoding encoding, TextKind kind, const std::string& name, bool count, Utf8Source form) {
    if (kind == TextKind::Unicode) {
      unicode_ = std::make_unique<UnicodeText>(file, encoding, count, form);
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

// Which passes over the text a run makes, chosen once from its format, its options and
// the book's encoding, and the unit its pages are cut in.
struct RunPlan {
  // Pages end between words: a pass of their own finds the breaks, which move every
  // later page.
  bool words = false;
  // The headings, for a format that shows them, are found before the pages: in the pass
  // that finds breaks between words, or in one of their own (this), which reads a book
  // in a single-byte code page as it is, a character a byte.
  bool headingPass = false;
  // Pages of Unicode text from a single-byte code page are cut in it, and each brought to
  // UTF-8 as it is built; so are the breaks between words found.
  bool inCodePage = false;
  // The headings' pass (of a book whose size is known), or the breaks', counts the text
  // on the way.
  bool countInPass = false;
};

RunPlan MakePlan(const ReadingOptions& options, Encoding encoding, bool sized, bool headingsGiven) {
  const PageFormat& format = *options.format;
  RunPlan plan;
  plan.words = options.breakRule == BreakRule::Words;
  plan.headingPass = format.MarksParagraphs() && !plan.words && !headingsGiven;
  plan.inCodePage = format.Text() == TextKind::Unicode && UpperHalf(encoding);
  plan.countInPass =
      (plan.headingPass && plan.inCodePage && sized) || (plan.words && format.Text() == TextKind::Unicode);
  return plan;
}

// A FictionBook's marks, read back from where its first pass kept them a page at a
// time: those before the page's end, and the ends of marks at it.
class MarkFeed {
 public:
  explicit MarkFeed(FictionBookText& book) : book_(book), more_(book.RewindMarks()) {}

  std::span<const Mark> Page(std::uint64_t end) {
    page_.clear();
    while (Load() && (next_.offset < end || (next_.end && next_.offset == end))) {
      page_.push_back(std::move(next_));
      loaded_ = false;
    }
    return page_;
  }

 private:
  // The next mark in next_, unless there is none.
  bool Load() {
    while (!loaded_) {
      if (const std::size_t size = ReadMark(std::string_view(bytes_).substr(at_), next_)) {
        at_ += size;
        loaded_ = true;
        break;
      }
      if (!more_) return false;
      bytes_.erase(0, at_);
      at_ = 0;
      const std::size_t before = bytes_.size();
      bytes_.resize(before + kPiece);
      const std::size_t n = book_.ReadMarks(bytes_.data() + before, kPiece);
      bytes_.resize(before + n);
      more_ = n != 0;
    }
    return true;
  }

  static constexpr std::size_t kPiece = 64 * 1024;
  FictionBookText& book_;
  bool more_;
  std::string bytes_;  // read and not taken yet, from at_
  std::size_t at_ = 0;
  Mark next_;
  bool loaded_ = false;
  std::vector<Mark> page_;
};

// The pages' texts of a plain-text book: cut from its joined text by reading a page's
// length, or with a PageCutter where breaks fall between words or the unit is not a
// byte; brought to UTF-8 where they are cut in a code page, the headings placed in them.
class PlainPageTexts final : public PageTexts {
 public:
  PlainPageTexts(JoinedText& text, UnicodeText* inCodePage, std::size_t pageLength, bool byLength, BreakRule rule,
                 std::span<Heading> headings, bool placeHeadings, FictionBookText* marked)
      : text_(text), unicode_(inCodePage), pageLength_(pageLength), headings_(headings) {
    if (marked) marks_.emplace(*marked);
    window_.resize(byLength ? pageLength_ : 0);
    if (unicode_) {
      decoded_ = std::make_unique_for_overwrite<char[]>(3 * pageLength_);
      if (placeHeadings) places_.emplace(headings);
      unicode_->ReadInCodePage(true);
    }
    if (!byLength)
      cutter_ =
          std::make_unique<PageCutter>(text_.Reader(), pageLength_, rule, unicode_ ? TextUnit::Byte : text_.Unit(),
                                       unicode_ ? unicode_->CodePage() : nullptr);
  }

  PageText Next() override {
    std::string_view text =
        cutter_ ? cutter_->Next()
                : std::string_view(window_.data(), ReadFull(text_.Reader(), window_.data(), pageLength_));
    if (unicode_) {
      const std::size_t characters = text.size();
      text = std::string_view(decoded_.get(), unicode_->ToUtf8(text, decoded_.get()));
      if (places_) places_->Page(text, characters);
    }
    // The headings that start before the page's end.
    end_ += text.size();
    const std::size_t first = next_;
    while (next_ < headings_.size() && headings_[next_].offset < end_) ++next_;
    return {text, headings_.subspan(first, next_ - first), marks_ ? marks_->Page(end_) : std::span<const Mark>()};
  }

 private:
  JoinedText& text_;
  UnicodeText* const unicode_;  // where pages are cut in a code page
  const std::size_t pageLength_;
  std::string window_;
  std::unique_ptr<char[]> decoded_;
  std::optional<HeadingPlaces> places_;  // found in a code page, they stand at its characters until built
  std::unique_ptr<PageCutter> cutter_;
  std::span<Heading> headings_;
  std::optional<MarkFeed> marks_;
  std::size_t next_ = 0;   // the first heading not handed on
  std::uint64_t end_ = 0;  // of the pages so far, in the text as they give it
};

// A book read as text: a plain-text book in any encoding of the table, or the text of a
// FictionBook (FictionBookText), decoded and its lines joined (JoinedText). For a format
// that shows them, a plain-text book has its headings found (HeadingFinder) and its
// paragraphs told (TellParagraphs), where a FictionBook gives its sections' titles and
// a paragraph a line; the language is told where the format marks it, or a FictionBook
// says it.
class TextBookReader final : public BookReader {
 public:
  enum class Kind { PlainText, FictionBook, ZippedFictionBook };

  TextBookReader(std::unique_ptr<os::InputFile> file, const ReadingOptions& options, Kind kind)
      : file_(std::move(file)), options_(options), name_(file_->Name()) {
    if (kind == Kind::ZippedFictionBook) zipped_ = std::make_unique<ZippedBook>(*file_, name_);
    if (kind != Kind::PlainText) {
      fictionBook_ = std::make_unique<FictionBookText>(
          zipped_ ? static_cast<ByteReader&>(*zipped_) : *file_, name_,
          FictionBookKeeps{.marks = options.format->MarksParagraphs(), .images = options.format->ShowsImages()});
      encoding_ = Encoding::UTF8;
    } else {
      // The first pass over the book (for its length) also meets any failure of decoding.
      encoding_ = options.encoding ? options.encoding(*file_) : Encoding::Windows1251;
    }
    ByteReader& source = fictionBook_ ? static_cast<ByteReader&>(*fictionBook_) : *file_;
    plan_ = MakePlan(options, encoding_, !fictionBook_ && file_->Size().has_value(), fictionBook_ != nullptr);
    // The text of a FictionBook comes from the parser, which passes well-formed UTF-8 only.
    text_ = std::make_unique<JoinedText>(source, encoding_, options.format->Text(), name_, !plan_.countInPass,
                                         fictionBook_ ? Utf8Source::WellFormed : Utf8Source::File);
  }

  BookCount Count(ReadingHost& host) override;
  const BookInfo& Info() const noexcept override { return info_; }
  std::unique_ptr<PageTexts> Pages() override {
    const bool byLength = !plan_.words && (text_->Unit() == TextUnit::Byte || plan_.inCodePage);
    return std::make_unique<PlainPageTexts>(*text_, plan_.inCodePage ? text_->Unicode() : nullptr, pageLength_,
                                            byLength, options_.breakRule, headings_, options_.format->MarksParagraphs(),
                                            options_.format->MarksParagraphs() ? fictionBook_.get() : nullptr);
  }
  void Close() noexcept override {
    text_.reset();
    fictionBook_.reset();
    zipped_.reset();
    file_.reset();
  }

 private:
  void HeadingPass(HeadingFinder& finder);
  void PlaceTargets();
  void SayZeroByte(ReadingHost& host);
  void Describe(ReadingHost& host, int pages);
  void DescribeImages(ReadingHost& host);
  void TitleFromFirstLines(ReadingHost& host, std::string_view sample);
  std::string Language(ByteReader& text) const;

  std::unique_ptr<os::InputFile> file_;
  std::unique_ptr<ZippedBook> zipped_;            // the FictionBook of a zip archive
  std::unique_ptr<FictionBookText> fictionBook_;  // the text of a FictionBook
  FictionBookFacts facts_;                        // a FictionBook's own, kept past Close
  std::unique_ptr<BookImages> images_;            // a FictionBook's, where the format shows them, kept past Close
  const ReadingOptions options_;
  const std::string name_;
  Encoding encoding_ = Encoding::Windows1251;
  RunPlan plan_;
  std::unique_ptr<JoinedText> text_;
  std::size_t pageLength_ = 0;
  std::vector<Heading> headings_;
  std::string language_;
  std::unique_ptr<HyphenatedWords> hyphenated_;
  BookInfo info_;
};

// Finds the headings in a pass of their own.
void TextBookReader::HeadingPass(HeadingFinder& finder) {
  UnicodeText* const unicode = text_->Unicode();
  if (plan_.inCodePage) unicode->ReadInCodePage(true);
  // A line end may stand for one byte of the book: the joined text is at most twice it.
  FindHeadings(text_->Reader(),
               plan_.countInPass ? 2 * *file_->Size() + 2 : (plan_.inCodePage ? 1 : 4) * text_->Length(), finder,
               name_);
  if (plan_.inCodePage) unicode->ReadInCodePage(false);
  if (unicode) unicode->Count();  // where the pass did not (the book grew meanwhile)
}

BookCount TextBookReader::Count(ReadingHost& host) {
  std::optional<HeadingFinder> finder;
  if (options_.format->MarksParagraphs() && !fictionBook_)
    finder.emplace(plan_.inCodePage ? text_->Unicode()->CodePage() : nullptr);
  if (plan_.headingPass) HeadingPass(*finder);
  int pages = 0;
  if (plan_.words) {
    // The breaks between words are found in a pass of their own, which may count the
    // text too: a page length beyond the book gives the same one page, and the cutter
    // holds no more than the book.
    UnicodeText* const unicode = plan_.inCodePage ? text_->Unicode() : nullptr;
    const auto length = plan_.countInPass ? options_.pageLength
                                          : static_cast<std::size_t>(std::min<std::uint64_t>(
                                                options_.pageLength, std::max<std::uint64_t>(text_->Length(), 1)));
    FindingReader finding(text_->Reader(), finder ? &*finder : nullptr);
    if (unicode) unicode->ReadInCodePage(true);
    pages = PageCount(CountPages(finding, length, BreakRule::Words, unicode ? TextUnit::Byte : text_->Unit(),
                                 unicode ? unicode->CodePage() : nullptr),
                      name_);
    if (unicode) unicode->ReadInCodePage(false);
    if (text_->Unicode()) text_->Unicode()->Count();  // where the pass did not (the book grew meanwhile)
  }
  // A page length beyond the book gives the same one page; the cutter holds no more.
  pageLength_ = static_cast<std::size_t>(
      std::min<std::uint64_t>(options_.pageLength, std::max<std::uint64_t>(text_->Length(), 1)));
  // Single-byte text is cut exactly by reading a page's length.
  if (!plan_.words) pages = PageCount(text_->Length(), pageLength_, name_);
  if (finder) headings_ = finder->Finish();
  if (fictionBook_ && options_.format->MarksParagraphs()) {
    headings_ = fictionBook_->Headings();
    if (options_.format->Output() == OutputKind::PageFiles) PlaceTargets();
  }
  SayZeroByte(host);
  Describe(host, pages);
  return {pages, pageLength_};
}

// The pages that the targets of a FictionBook's links and their first references stand
// on, found by cutting its text as its pages will be, in a pass of its own (only where
// it has any).
void TextBookReader::PlaceTargets() {
  std::vector<LinkTarget>& targets = fictionBook_->Targets().All();
  if (targets.empty()) return;
  std::vector<std::pair<std::uint64_t, int*>> places;
  for (LinkTarget& target : targets) {
    places.emplace_back(target.offset, &target.page);
    if (target.reference != LinkTarget::kNowhere) places.emplace_back(target.reference, &target.referencePage);
  }
  std::ranges::sort(places, {}, &std::pair<std::uint64_t, int*>::first);
  {
    PageCutter cutter(text_->Reader(), pageLength_, options_.breakRule, text_->Unit());
    std::uint64_t end = 0;
    std::size_t next = 0;
    for (int page = 0; next < places.size(); ++page) {
      const std::string_view text = cutter.Next();
      if (text.empty()) break;
      end += text.size();
      for (; next < places.size() && places[next].first < end; ++next) *places[next].second = page;
    }
  }
  text_->Reader().Rewind();
}

// Where the book's text ended at a zero byte, the host hears where.
void TextBookReader::SayZeroByte(ReadingHost& host) {
  if (!text_->EndsAtZeroByte()) return;
  const std::uint64_t zero = FindZeroByte(*file_, encoding_);
  const std::uint64_t end = zero + ZeroUnit(encoding_);
  host.BookEndsAtZeroByte(zero, file_->CopyEndsAtZeroByte()
                                    ? std::nullopt
                                    : std::optional<std::uint64_t>(std::max(file_->Size().value_or(end), end) - end));
  text_->Reader().Rewind();  // reads at offsets move the file's position on Windows
}

// The book as its pages show it: its language and paragraphs, told from samples of its
// text's start where the format shows them and they are not given.
void TextBookReader::Describe(ReadingHost& host, int pages) {
  const PageFormat& format = *options_.format;
  ByteReader& text = text_->Reader();
  if (format.MarksLanguage()) {
    language_ = Language(text);
    host.BookLanguage(language_);
  }
  if (fictionBook_) facts_ = fictionBook_->Facts();
  const std::string sample =
      format.MarksParagraphs() && !fictionBook_ ? ReadSample(text, kParagraphSampleBytes) : std::string();
  if (format.MarksParagraphs() && !fictionBook_) TitleFromFirstLines(host, sample);
  info_ = BookInfo{facts_.title.empty() ? std::string_view(options_.bookName) : facts_.title, language_,
                   options_.bookList, pages};
  info_.authors = facts_.authors;
  info_.annotation = facts_.annotation;
  info_.genres = facts_.genres;
  info_.translators = facts_.translators;
  info_.series = facts_.series;
  info_.seriesNumber = facts_.seriesNumber;
  info_.id = facts_.id;
  info_.wellFormedText = text_->Unicode() != nullptr;
  info_.toKoi8 = text_->ToKoi8();
  DescribeImages(host);
  if (!format.MarksParagraphs()) return;
  info_.headingCount = headings_.size();
  if (fictionBook_) {
    info_.paragraphs.kind = ParagraphKind::OnePerLine;
    info_.targets = &fictionBook_->Targets();
    return;
  }
  info_.paragraphs = TellParagraphs(sample, options_.paragraphs);
  if (info_.paragraphs.kind == ParagraphKind::Wrapped) {
    hyphenated_ = std::make_unique<HyphenatedWords>(sample);
    info_.hyphenated = hyphenated_.get();
  }
  host.BookParagraphs(info_.paragraphs);
}

// A FictionBook's images, where the format shows them: those left out said, those kept
// and the cover among them told the host and the pages.
void TextBookReader::DescribeImages(ReadingHost& host) {
  if (!fictionBook_ || !fictionBook_->ReadThrough()) return;
  images_ = fictionBook_->TakeImages();
  if (!images_) return;
  for (const LeftOutImage& image : images_->LeftOut()) host.ImageLeftOut(image.id, image.reason);
  info_.images = images_->Images();
  info_.imageBytes = images_.get();
  info_.cover = images_->FileOf(fictionBook_->Facts().cover);
  host.ImagesKept(info_.images);
}

// A plain-text book's title and author from its first lines, where they stand before
// its first heading; the host hears them.
void TextBookReader::TitleFromFirstLines(ReadingHost& host, std::string_view sample) {
  TitleLines lines = FindTitleLines(sample);
  if (lines.title.empty()) return;
  // The headings stand at characters where they were found in a code page.
  if (!headings_.empty() && headings_.front().offset < (plan_.inCodePage ? lines.endCharacters : lines.endBytes))
    return;
  facts_.title = std::move(lines.title);
  if (!lines.author.empty()) facts_.authors.push_back(std::move(lines.author));
  host.BookTitle(facts_.title, facts_.authors.empty() ? std::string_view() : std::string_view(facts_.authors.front()));
}

// The language as given; else as a FictionBook says it, where it names one; else told
// from the start of the text.
std::string TextBookReader::Language(ByteReader& text) const {
  if (!options_.language.empty()) return options_.language;
  if (fictionBook_) {
    std::string said = LowerAscii(TrimBlanks(fictionBook_->Facts().language));
    if (said == "rus") said = "ru";  // the three letters some books give
    if (said == "ukr") said = "uk";
    if (said == "bel") said = "be";
    if (said == "bul") said = "bg";
    if (said == "eng") said = "en";
    if (!said.empty() && IsLanguageTag(said)) return said;
  }
  return std::string(GuessLanguage(ReadSample(text)));
}

}  // namespace

std::unique_ptr<BookReader> MakePlainTextReader(std::unique_ptr<os::InputFile> file, const ReadingOptions& options) {
  return std::make_unique<TextBookReader>(std::move(file), options, TextBookReader::Kind::PlainText);
}

bool TakesFictionBook(os::InputFile& file) { return IsFictionBook(file); }

std::unique_ptr<BookReader> MakeFictionBookReader(std::unique_ptr<os::InputFile> file, const ReadingOptions& options) {
  return std::make_unique<TextBookReader>(std::move(file), options, TextBookReader::Kind::FictionBook);
}

bool TakesZippedFictionBook(os::InputFile& file) { return IsZipArchive(file); }

std::unique_ptr<BookReader> MakeZippedFictionBookReader(std::unique_ptr<os::InputFile> file,
                                                        const ReadingOptions& options) {
  return std::make_unique<TextBookReader>(std::move(file), options, TextBookReader::Kind::ZippedFictionBook);
}

}  // namespace folian
