// EPUB 3 books: one zip a book, with its package document, its navigation (and an NCX
// for older readers), one style sheet, and a content document a chapter.
//
// The run's worker builds each page (a large share of the text) into records: where a
// content document starts (at a heading, or in a long chapter between paragraphs) and
// the markup that goes into it, as the paragraph writer makes it. The writing thread
// reads them back in order and streams them into the zip, so the book is never held whole.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PageFormat.h"
#include "Paragraphs.h"
#include "Text.h"
#include "XhtmlPage.h"
#include "ZipArchive.h"

namespace folian {
namespace {

// A record of a page: its kind, its size in four bytes (least significant first), then
// that many bytes. A document starts with its heading's level (a digit; 0 for none, or
// kNotesLevel for the document of the book's notes) and title; markup goes into the
// document begun.
constexpr char kDocument = 'D', kMarkup = 'M';
constexpr char kNotesLevel = 'N';

// The document that a book's bodies of notes go into, from the first one's start on,
// whole: their references lead there.
constexpr std::string_view kNotesDocument = "notes.xhtml";

// A chapter's document goes on in another once it holds this much markup, at the first
// paragraph's end of a page; so a document holds at most about a page more.
constexpr std::size_t kDocumentSplitFrom = 128 * 1024;

std::size_t StartRecord(std::string& out, char kind) {
  out += kind;
  out.append(4, '\0');
  return out.size();
}

void EndRecord(std::string& out, std::size_t start) {
  const std::size_t size = out.size() - start;
  for (int i = 0; i < 4; ++i) out[start - 4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
}

std::string DocumentName(std::size_t number) { return "text" + std::to_string(number) + ".xhtml"; }

// Where an image of the book stands, from the package document and the content documents.
std::string ImagePath(std::string_view file) { return "images/" + std::string(file); }

// Builds the records of each page on the worker, in order. A note's reference leads to
// the document of notes, and the note back to the document its first reference is in;
// another link leads to its target where that stands in a document already begun (a
// document's end is only known as it is written, so a link forward is text).
class EpubPages final : public PageBuilder, MarkPlaces {
 public:
  explicit EpubPages(const BookInfo& book)
      : book_(book), writer_(book.paragraphs, book.hyphenated, book.wellFormedText, this) {
    if (book.targets) {
      referenceDocuments_.resize(book.targets->Size(), -1);
      targetDocuments_.resize(book.targets->Size(), -1);
    }
  }

  void Build(PageBytes& page, const PageInfo& info, std::string_view text) override {
    std::string& out = page.String();
    out.clear();
    const std::span<const Heading> headings = info.headings;
    marks_ = info.marks;
    std::size_t at = 0;
    const auto markupTo = [&](std::size_t end, std::span<const Heading> starting) {
      if (end > at || !starting.empty()) Markup(out, text.substr(at, end - at), starting);
      at = end;
    };
    // The notes start a document of their own, which no other splits.
    if (!inNotes_) {
      for (const Mark& mark : info.marks) {
        if (mark.kind != MarkKind::Notes || mark.end) continue;
        const auto start = static_cast<std::size_t>(std::min<std::uint64_t>(mark.offset - offset_, text.size()));
        std::size_t before = 0;
        while (before < headings.size() && headings[before].offset < mark.offset) ++before;
        Split(out, text.substr(0, start), headings.first(before), markupTo, at);
        inNotes_ = true;
        StartDocument(out, nullptr);
        markupTo(text.size(), headings.subspan(before));
        offset_ += text.size();
        return;
      }
    }
    Split(out, text, headings, markupTo, at);
    offset_ += text.size();
  }
  void ContentsNote(std::string& /*note*/, const PageInfo& /*info*/, std::string_view /*text*/) override {}

 private:
  // The records of `text` (a page's text from its start), a document a heading, and
  // another where the one begun grew long.
  template <typename MarkupTo>
  void Split(std::string& out, std::string_view text, std::span<const Heading> headings, const MarkupTo& markupTo,
             std::size_t& at) {
    const auto place = [&](const Heading& heading) {
      return static_cast<std::size_t>(
          std::clamp<std::uint64_t>(heading.offset - std::min(heading.offset, offset_), at, text.size()));
    };
    if (markup_ >= kDocumentSplitFrom && !inNotes_) {
      const std::size_t limit = headings.empty() ? text.size() : place(headings.front());
      if (const std::size_t cut = ParagraphEnd(text.substr(0, limit)); cut != 0) {
        markupTo(cut, {});
        StartDocument(out, nullptr);
      }
    }
    for (std::size_t i = 0; i < headings.size(); ++i) {
      markupTo(place(headings[i]), {});
      StartDocument(out, &headings[i]);
      markupTo(i + 1 < headings.size() ? place(headings[i + 1]) : text.size(), headings.subspan(i, 1));
    }
    if (headings.empty()) markupTo(text.size(), {});
  }

  // Where a long chapter may go on in a new document: after the first blank line, else
  // after the first line end; 0 for nowhere.
  static std::size_t ParagraphEnd(std::string_view text) noexcept {
    if (const std::size_t blank = text.find("\r\n\r\n"); blank != std::string_view::npos) return blank + 2;
    const std::size_t end = text.find("\r\n");
    return end == std::string_view::npos || end + 2 >= text.size() ? 0 : end + 2;
  }

  void StartDocument(std::string& out, const Heading* heading) {
    const std::size_t start = StartRecord(out, kDocument);
    out += heading ? static_cast<char>('0' + std::clamp(heading->level, 1, 2)) : inNotes_ ? kNotesLevel : '0';
    if (heading) out += heading->title;
    EndRecord(out, start);
    markup_ = 0;
    ++documents_;
  }

  void Markup(std::string& out, std::string_view text, std::span<const Heading> headings) {
    const std::size_t start = StartRecord(out, kMarkup);
    documents_ = std::max<std::size_t>(documents_, 1);  // markup before any document starts the first
    writer_.AppendPage(out, text, headings, marks_);
    marks_ = {};
    EndRecord(out, start);
    markup_ += out.size() - start;
  }

  const LinkTargets* Targets() const noexcept override { return book_.targets; }
  std::string TargetFile(std::size_t index) const override {
    return (*book_.targets)[index].note ? std::string(kNotesDocument) : FileOf(targetDocuments_[index]);
  }
  std::string ReferenceFile(std::size_t index) const override { return FileOf(referenceDocuments_[index]); }
  void Referenced(std::size_t index) override { referenceDocuments_[index] = CurrentDocument(); }
  void Anchored(std::size_t index) override { targetDocuments_[index] = CurrentDocument(); }
  int CurrentDocument() const noexcept { return inNotes_ ? kInNotes : static_cast<int>(documents_ - 1); }
  static std::string FileOf(int document) {
    if (document == kInNotes) return std::string(kNotesDocument);
    return document < 0 ? std::string() : DocumentName(static_cast<std::size_t>(document));
  }
  std::string ImageFile(std::string_view id) const override {
    const std::string_view file = ImageFileOf(book_.images, id);
    return file.empty() ? std::string() : ImagePath(file);
  }
  bool Epub() const noexcept override { return true; }

  const BookInfo& book_;
  ParagraphWriter writer_;
  std::span<const Mark> marks_;  // of the page, until the writer has them
  bool inNotes_ = false;         // the document of notes has begun
  std::size_t documents_ = 0;    // begun so far
  // Of each target's first reference, and of each target that is no note, where it was
  // written: its document's number, or kInNotes; -1 for not yet.
  static constexpr int kInNotes = -2;
  std::vector<int> referenceDocuments_;
  std::vector<int> targetDocuments_;
  std::uint64_t offset_ = 0;  // of the page's text in the book's
  std::size_t markup_ = 0;    // in the document begun
};

// Indents, headings, scene breaks, verse and epigraphs, quotes, notes and tables; the
// reader's own settings decide the rest.
constexpr std::string_view kStyleSheet =
    "p{margin:0;text-indent:1.5em}\n"
    "p.cont,p.text{text-indent:0}\n"
    "p.gap{margin-top:1.5em}\n"
    "p.verse,p.epigraph{text-indent:0;margin:1em 0 1em 1.5em}\np.epigraph{margin-left:30%}\n"
    "p.cont.verse,p.cont.epigraph{margin-top:0}\n"
    "h1,h2,h3{margin:1.2em 0 0.6em;text-align:center;page-break-after:avoid;break-after:avoid}\n"
    ".scene{width:30%;margin:1.2em auto}\n"
    ".poem{margin:1em 0 1em 2em}\n"
    ".stanza{margin:0 0 1em}\n"
    "p.v,p.author,p.date,p.subtitle,.title p,aside p,td,th{text-indent:0}\n"
    "blockquote{margin:1em 1.5em}\n"
    "blockquote.epigraph{margin:1em 0 1.5em 35%}\n"
    "p.author,p.date{text-align:right}\n"
    ".title{margin:1em 0;text-align:center}\n"
    "aside .title{margin:0;text-align:left}\n"
    "p.subtitle{text-align:center;margin:1em 0}\n"
    "aside{margin:1em 0}\n"
    "a.back{text-decoration:none}\n"
    "table{border-collapse:collapse;margin:1em 0}\n"
    "td,th{border:1px solid;padding:0.2em 0.5em;vertical-align:top}\n";

// A content document: its heading's level (0 for none), the title it shows and its name.
struct Document {
  int level = 0;
  std::string title;
  std::string name;
};

// Two 64-bit hashes (FNV-1a, from two starts) of what the book's documents hold.
class BookHash {
 public:
  void Add(std::string_view bytes) noexcept {
    for (const char c : bytes) {
      first_ = (first_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
      second_ = (second_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    }
    second_ ^= bytes.size();
  }
  // A UUID of version 8 (its bits chosen by the maker) from the two hashes.
  std::string Uuid() const {
    std::array<unsigned char, 16> bytes{};
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<unsigned char>(first_ >> (56 - 8 * i));
      bytes[8 + i] = static_cast<unsigned char>(second_ >> (56 - 8 * i));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x80);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string uuid = "urn:uuid:";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i == 4 || i == 6 || i == 8 || i == 10) uuid += '-';
      uuid += kHex[bytes[i] >> 4];
      uuid += kHex[bytes[i] & 0xF];
    }
    return uuid;
  }

 private:
  std::uint64_t first_ = 0xCBF29CE484222325ULL, second_ = 0x84222325CBF29CE4ULL;
};

// Its manifest item: "img1" for "img1.jpg".
std::string_view ImageItem(std::string_view file) { return file.substr(0, file.find('.')); }

constexpr std::string_view kCoverPage = "cover.xhtml";

// Whether the text is a UUID: 8, 4, 4, 4 and 12 hexadecimal digits between hyphens.
bool IsUuid(std::string_view text) noexcept {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (hyphen ? c != '-' : !hex) return false;
  }
  return true;
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendXmlText(out, text);
  return out;
}

// "2024-05-01T12:00:00Z".
std::string IsoTime(const UtcTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
  return text;
}

// The start of an XHTML document of the book, titled `title`, up to its body.
std::string DocumentHead(std::string_view language, std::string_view title) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"";
  out += language;
  out += "\" xml:lang=\"";
  out += language;
  out += "\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>";
  AppendXmlText(out, title);
  out += "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n<body>\n";
  return out;
}

constexpr std::string_view kDocumentTail = "</body>\n</html>\n";

// The entries of the contents: each document that a heading starts, and the first
// where none does (the book's start, titled with its name); those of level 2 nest in the
// level 1 entry before them.
struct Entry {
  std::size_t document;
  int level;
  std::string title;
};

}  // namespace

namespace {

constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "<rootfiles>\n<rootfile full-path=\"EPUB/package.opf\" media-type=\"application/oebps-package+xml\"/>\n"
    "</rootfiles>\n</container>\n";

// The book's zip, written as the records of its pages come.
class EpubFile final : public BookFile {
 public:
  EpubFile(const BookInfo& book, const BookFileFacts& facts, std::function<void(std::string_view)> append)
      : book_(book),
        language_(book.language.empty() ? std::string_view("und") : book.language),
        modified_(UtcTimeOf(facts.modified)),
        zip_(std::move(append), modified_, facts.path) {
    // The media type first and stored, where a reader looks for it.
    AddEntry("mimetype", "application/epub+zip", false);
    AddEntry("META-INF/container.xml", kContainer, true);
    AddEntry("EPUB/style.css", kStyleSheet, true);
    hash_.Add(book.name);
    hash_.Add(language_);
    AddImages();
  }

  void AddPage(std::string_view built) override {
    while (built.size() >= 5) {
      std::size_t size = 0;
      for (int i = 0; i < 4; ++i) size |= static_cast<std::size_t>(static_cast<unsigned char>(built[1 + i])) << (8 * i);
      const std::string_view bytes = built.substr(5, size);
      hash_.Add(bytes);
      if (built[0] == kDocument) {
        StartDocument(bytes[0] == kNotesLevel ? 0 : bytes[0] - '0', bytes.substr(1), bytes[0] == kNotesLevel);
      } else {
        if (!open_) StartDocument(0, {});
        zip_.Write(bytes);
      }
      built.remove_prefix(5 + size);
    }
  }

  void Finish() override {
    if (documents_.empty()) StartDocument(0, {});
    EndDocument();
    AddEntry("EPUB/nav.xhtml", Navigation(), true);
    AddEntry("EPUB/toc.ncx", Ncx(), true);
    AddEntry("EPUB/package.opf", Package(), true);
    zip_.Finish();
  }

 private:
  void AddEntry(const std::string& name, std::string_view bytes, bool deflate) {
    zip_.StartEntry(name, deflate);
    zip_.Write(bytes);
    zip_.EndEntry();
  }

  // The images, stored as they are (they are compressed already), and the cover's page.
  void AddImages() {
    if (!book_.imageBytes) return;
    for (std::size_t i = 0; i < book_.images.size(); ++i) {
      hash_.Add(book_.images[i].file);
      // Its size and CRC are known, so its entry goes out as it is read.
      zip_.StartStoredEntry("EPUB/" + ImagePath(book_.images[i].file), book_.imageBytes->Size(i),
                            book_.imageBytes->Crc32(i));
      book_.imageBytes->Copy(i, [&](std::string_view bytes) {
        hash_.Add(bytes);
        zip_.Write(bytes);
      });
      zip_.EndEntry();
    }
    if (!book_.cover.empty()) AddEntry("EPUB/" + std::string(kCoverPage), CoverPage(), true);
  }

  std::string CoverPage() const {
    std::string out = DocumentHead(language_, CoverWord(language_));
    out +=
        "<section epub:type=\"cover\" style=\"text-align:center\"><img style=\"max-width:100%;max-height:100%\" src=\"";
    out += Escaped(ImagePath(book_.cover));
    out += "\" alt=\"";
    out += CoverWord(language_);
    out += "\"/></section>\n";
    out += kDocumentTail;
    return out;
  }

  // A document that a heading starts takes its title; one that goes on with a chapter,
  // the chapter's; the book's start, the book's name.
  void StartDocument(int level, std::string_view title, bool notes = false) {
    EndDocument();
    if (level > 0) {
      chapter_ = title.empty() ? book_.name : title;
      entries_.push_back({documents_.size(), level, chapter_});
    } else if (documents_.empty()) {
      chapter_ = book_.name;
      entries_.push_back({0, 0, chapter_});
    }
    documents_.push_back({level, chapter_, notes ? std::string(kNotesDocument) : DocumentName(documents_.size())});
    zip_.StartEntry("EPUB/" + documents_.back().name, true);
    zip_.Write(DocumentHead(language_, chapter_));
    open_ = true;
  }

  void EndDocument() {
    if (!open_) return;
    zip_.Write(kDocumentTail);
    zip_.EndEntry();
    open_ = false;
  }

  std::string Navigation() const;
  std::string Ncx() const;
  std::string Package() const;
  std::string Metadata() const;
  std::string Identifier() const;

  const BookInfo& book_;
  const std::string_view language_;
  const UtcTime modified_;
  ZipArchive zip_;
  BookHash hash_;
  std::vector<Document> documents_;
  std::vector<Entry> entries_;
  std::string chapter_;  // the title of the chapter being written
  bool open_ = false;
};

// Whether each entry nests in the one of level 1 before it: those of level 2 after one.
std::vector<bool> Nesting(const std::vector<Entry>& entries) {
  std::vector<bool> nested;
  bool afterPart = false;
  for (const Entry& entry : entries) {
    nested.push_back(afterPart && entry.level == 2);
    afterPart = afterPart || entry.level == 1;
  }
  return nested;
}

std::string EpubFile::Navigation() const {
  std::string out = DocumentHead(language_, ContentsWord(language_));
  out += "<nav epub:type=\"toc\" id=\"toc\">\n<h1>";
  out += ContentsWord(language_);
  out += "</h1>\n<ol>\n";
  const std::vector<bool> nested = Nesting(entries_);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string link =
        "<li><a href=\"" + documents_[entries_[i].document].name + "\">" + Escaped(entries_[i].title) + "</a>";
    if (nested[i]) {
      out += nested[i - 1] ? "" : "\n<ol>\n";
      out += link + "</li>\n";
      continue;
    }
    if (i > 0) out += nested[i - 1] ? "</ol>\n</li>\n" : "</li>\n";
    out += link;
  }
  out += nested.back() ? "</ol>\n</li>\n" : "</li>\n";
  out += "</ol>\n</nav>\n<nav epub:type=\"landmarks\" hidden=\"hidden\">\n<ol>\n";
  if (!book_.cover.empty())
    out += "<li><a epub:type=\"cover\" href=\"" + std::string(kCoverPage) + "\">" + std::string(CoverWord(language_)) +
           "</a></li>\n";
  out += "<li><a epub:type=\"bodymatter\" href=\"";
  out += documents_[0].name + "\">" + Escaped(book_.name) + "</a></li>\n</ol>\n</nav>\n";
  out += kDocumentTail;
  return out;
}

std::string EpubFile::Ncx() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"";
  out += language_;
  out += "\">\n<head>\n<meta name=\"dtb:uid\" content=\"" + Escaped(Identifier()) + "\"/>\n";
  const std::vector<bool> nested = Nesting(entries_);
  const bool deep = std::find(nested.begin(), nested.end(), true) != nested.end();
  out += std::string("<meta name=\"dtb:depth\" content=\"") + (deep ? "2" : "1") + "\"/>\n";
  out += "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n";
  out += "</head>\n<docTitle><text>" + Escaped(book_.name) + "</text></docTitle>\n<navMap>\n";
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!nested[i] && i > 0) out += "</navPoint>\n";
    const std::string number = std::to_string(i + 1);
    out += "<navPoint id=\"n" + number + "\" playOrder=\"" + number + "\"><navLabel><text>" +
           Escaped(entries_[i].title) + "</text></navLabel><content src=\"" + documents_[entries_[i].document].name +
           "\"/>";
    out += nested[i] ? "</navPoint>\n" : "\n";
  }
  out += "</navPoint>\n</navMap>\n</ncx>\n";
  return out;
}

// The book's own identifier where it has one (a UUID as a URN), else a UUID of what it holds.
std::string EpubFile::Identifier() const {
  if (book_.id.empty()) return hash_.Uuid();
  if (IsUuid(book_.id)) return "urn:uuid:" + LowerAscii(book_.id);
  return std::string(book_.id);
}

std::string EpubFile::Metadata() const {
  std::string out = "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n<dc:identifier id=\"id\">";
  out += Escaped(Identifier()) + "</dc:identifier>\n<dc:title>" + Escaped(book_.name) + "</dc:title>\n";
  for (const std::string& author : book_.authors) out += "<dc:creator>" + Escaped(author) + "</dc:creator>\n";
  for (std::size_t i = 0; i < book_.translators.size(); ++i) {
    const std::string id = "trl" + std::to_string(i + 1);
    out += "<dc:contributor id=\"" + id + "\">" + Escaped(book_.translators[i]) + "</dc:contributor>\n";
    out += "<meta refines=\"#" + id + "\" property=\"role\" scheme=\"marc:relators\">trl</meta>\n";
  }
  if (!book_.annotation.empty()) {
    // Its paragraphs stay on lines of their own.
    out += "<dc:description>";
    for (std::string_view rest = book_.annotation; !rest.empty();) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      AppendXmlText(out, rest.substr(0, end));
      if (end < rest.size()) out += '\n';
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    out += "</dc:description>\n";
  }
  for (const std::string& genre : book_.genres) out += "<dc:subject>" + Escaped(genre) + "</dc:subject>\n";
  out += "<dc:language>" + std::string(language_) + "</dc:language>\n";
  if (!book_.series.empty()) {
    out += "<meta property=\"belongs-to-collection\" id=\"c1\">" + Escaped(book_.series) + "</meta>\n";
    out += "<meta refines=\"#c1\" property=\"collection-type\">series</meta>\n";
    if (!book_.seriesNumber.empty())
      out += "<meta refines=\"#c1\" property=\"group-position\">" + Escaped(book_.seriesNumber) + "</meta>\n";
  }
  out += "<meta property=\"dcterms:modified\">" + IsoTime(modified_) + "</meta>\n";
  // Readers of EPUB 2 find the cover by this.
  if (!book_.cover.empty()) out += "<meta name=\"cover\" content=\"" + std::string(ImageItem(book_.cover)) + "\"/>\n";
  out += "<meta property=\"schema:accessMode\">textual</meta>\n";
  if (!book_.images.empty()) out += "<meta property=\"schema:accessMode\">visual</meta>\n";
  out +=
      "<meta property=\"schema:accessModeSufficient\">textual</meta>\n"
      "<meta property=\"schema:accessibilityFeature\">structuralNavigation</meta>\n"
      "<meta property=\"schema:accessibilityFeature\">tableOfContents</meta>\n"
      "<meta property=\"schema:accessibilityHazard\">none</meta>\n"
      "<meta property=\"schema:accessibilitySummary\">";
  out += book_.images.empty() ? "Text only" : "Text and its images";
  out += ", with its chapters as headings and in the table of contents.</meta>\n</metadata>\n";
  return out;
}

std::string EpubFile::Package() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\" xml:lang=\"";
  out += std::string(language_) + "\">\n" + Metadata();
  out +=
      "<manifest>\n<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
      "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
      "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n";
  for (const BookImage& image : book_.images) {
    out += "<item id=\"" + std::string(ImageItem(image.file)) + "\" href=\"" + ImagePath(image.file) +
           "\" media-type=\"" + std::string(ImageMediaType(image.file)) + "\"";
    out += image.file == book_.cover ? " properties=\"cover-image\"/>\n" : "/>\n";
  }
  if (!book_.cover.empty())
    out += "<item id=\"cover\" href=\"" + std::string(kCoverPage) + "\" media-type=\"application/xhtml+xml\"/>\n";
  for (std::size_t i = 0; i < documents_.size(); ++i)
    out += "<item id=\"t" + std::to_string(i) + "\" href=\"" + documents_[i].name +
           "\" media-type=\"application/xhtml+xml\"/>\n";
  out += "</manifest>\n<spine toc=\"ncx\">\n";
  if (!book_.cover.empty()) out += "<itemref idref=\"cover\"/>\n";
  for (std::size_t i = 0; i < documents_.size(); ++i) out += "<itemref idref=\"t" + std::to_string(i) + "\"/>\n";
  out += "</spine>\n</package>\n";
  return out;
}

class EpubBookFormat final : public PageFormat {
 public:
  std::string_view Name() const noexcept override { return "epub"; }
  std::string_view Extension() const noexcept override { return ".epub"; }
  TextKind Text() const noexcept override { return TextKind::Unicode; }
  bool MarksLanguage() const noexcept override { return true; }
  bool MarksParagraphs() const noexcept override { return true; }
  bool ShowsImages() const noexcept override { return true; }
  OutputKind Output() const noexcept override { return OutputKind::OneFile; }
  // A page alone, as the first of a book: the run builds them with MakeBuilder.
  void Build(PageBytes& page, const PageInfo& info, std::string_view text) const override {
    EpubPages(info.book).Build(page, info, text);
  }
  std::unique_ptr<PageBuilder> MakeBuilder(const BookInfo& book) const override {
    return std::make_unique<EpubPages>(book);
  }
  std::unique_ptr<BookFile> MakeBookFile(const BookInfo& book, const BookFileFacts& facts,
                                         std::function<void(std::string_view)> append) const override {
    return std::make_unique<EpubFile>(book, facts, std::move(append));
  }
};

}  // namespace

const PageFormat& EpubFormat() noexcept {
  static const EpubBookFormat format;
  return format;
}

}  // namespace folian
