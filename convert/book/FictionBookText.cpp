#include "FictionBookText.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "Encodings.h"
#include "Exceptions.h"
#include "Text.h"
#include "Utf8.h"

namespace folian {
namespace {

constexpr std::string_view kNamespace = "http://www.gribuser.ru/xml/fictionbook/2.0";
constexpr char kSeparator = '|';  // between an element's namespace and its name, as Expat gives them
constexpr std::size_t kPiece = 64 * 1024;
// What the ids kept as targets before any link names them may take, besides those of
// sections: a book that gives every paragraph an id keeps at most this much of them
// (each counted with its bytes and what keeping it costs), and beyond it an id that no
// link named before is kept only where it is a section's.
constexpr std::size_t kMostUnlinkedIdBytes = 8u << 20;
constexpr std::size_t kTargetCost = 128;

// The elements that the text and the facts are made of; any other is Other.
enum class Element : unsigned char {
  Other,
  Description,
  TitleInfo,
  BookTitle,
  Author,
  FirstName,
  MiddleName,
  LastName,
  Nickname,
  Lang,
  Annotation,
  Genre,
  Sequence,
  Translator,
  DocumentInfo,
  Id,
  Body,
  Section,
  Title,
  Paragraph,  // p: a line
  Verse,      // v, subtitle, text-author, a poem's date: each a line too
  Subtitle,
  TextAuthor,
  Date,
  EmptyLine,
  Poem,
  Stanza,
  Epigraph,
  Cite,
  Table,
  Row,
  Cell,  // td, th: a line each
  HeaderCell,
  Emphasis,
  Strong,
  Strikethrough,
  Sub,
  Sup,
  Code,
  Link,
  Image,
  Binary,
  Coverpage,
  Count,
};

bool IsLine(Element e) noexcept {
  return (e >= Element::Paragraph && e <= Element::Date) || e == Element::Cell || e == Element::HeaderCell;
}

// Markup within a paragraph: in the description, its text is the field's.
bool IsInline(Element e) noexcept { return e >= Element::Emphasis && e <= Element::Link; }

Element ElementOf(std::string_view name) noexcept {
  if (!name.starts_with(kNamespace) || name.size() <= kNamespace.size() || name[kNamespace.size()] != kSeparator)
    return Element::Other;
  const std::string_view local = name.substr(kNamespace.size() + 1);
  static constexpr std::pair<std::string_view, Element> kElements[] = {
      {"description", Element::Description},
      {"title-info", Element::TitleInfo},
      {"book-title", Element::BookTitle},
      {"author", Element::Author},
      {"first-name", Element::FirstName},
      {"middle-name", Element::MiddleName},
      {"last-name", Element::LastName},
      {"nickname", Element::Nickname},
      {"lang", Element::Lang},
      {"annotation", Element::Annotation},
      {"genre", Element::Genre},
      {"sequence", Element::Sequence},
      {"translator", Element::Translator},
      {"document-info", Element::DocumentInfo},
      {"id", Element::Id},
      {"body", Element::Body},
      {"section", Element::Section},
      {"title", Element::Title},
      {"p", Element::Paragraph},
      {"v", Element::Verse},
      {"subtitle", Element::Subtitle},
      {"text-author", Element::TextAuthor},
      {"date", Element::Date},
      {"empty-line", Element::EmptyLine},
      {"poem", Element::Poem},
      {"stanza", Element::Stanza},
      {"epigraph", Element::Epigraph},
      {"cite", Element::Cite},
      {"table", Element::Table},
      {"tr", Element::Row},
      {"td", Element::Cell},
      {"th", Element::HeaderCell},
      {"emphasis", Element::Emphasis},
      {"strong", Element::Strong},
      {"strikethrough", Element::Strikethrough},
      {"sub", Element::Sub},
      {"sup", Element::Sup},
      {"code", Element::Code},
      {"a", Element::Link},
      {"image", Element::Image},
      {"binary", Element::Binary},
      {"coverpage", Element::Coverpage},
  };
  for (const auto& [n, e] : kElements)
    if (n == local) return e;
  return Element::Other;
}

bool IsXmlSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text with each run of blanks one space, and none at its ends.
std::string OneSpaced(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (IsXmlSpace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// A sequence's number as the facts keep it: digits alone, else nothing.
std::string SeriesNumber(std::string_view number) {
  number = TrimBlanks(number);
  const bool digits = !number.empty() && number.size() <= 9 &&
                      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digits ? std::string(number) : std::string();
}

// The first byte from `p` that may be a blank: one of at most 0x20, which no byte of a
// letter in UTF-8 is; looked for eight bytes at a time.
const char* SkipToLowByte(const char* p, const char* end) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // The lowest byte below 0x21 sets the top bit of its own: bytes above it may be set
      // falsely by the borrow, never one below.
      const std::uint64_t low = (w - 0x2121212121212121) & ~w & 0x8080808080808080;
      if (low != 0) return p + std::countr_zero(low) / 8;
    }
  }
  for (; p < end; ++p)
    if (static_cast<unsigned char>(*p) <= ' ') break;
  return p;
}

// A declared encoding that Expat does not know itself, by the table of encodings: any
// single-byte code page of it, by its names ("windows-1251" is cp1251, "ibm866" cp866).
int XMLCALL UnknownEncoding(void* /*data*/, const XML_Char* declared, XML_Encoding* info) {
  const auto plain = [](std::string_view n) {
    std::string p;
    for (const char c : n)
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) p += LowerAscii(c);
    return p;
  };
  std::string name = plain(declared);
  if (name.starts_with("windows")) name = "cp" + name.substr(7);
  if (name.starts_with("ibm")) name = "cp" + name.substr(3);
  for (const EncodingRow& row : kEncodings) {
    if (!row.upper) continue;
    if (name != plain(row.name) && name != plain(row.fromName) && name != plain(row.otherName)) continue;
    for (int b = 0; b < 0x80; ++b) info->map[b] = b;
    for (int b = 0x80; b < 0x100; ++b) {
      const char16_t c = (*row.upper)[static_cast<std::size_t>(b - 0x80)];
      info->map[b] = c == 0 || c == 0xFFFD ? -1 : c;
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
  }
  return XML_STATUS_ERROR;
}

// An element open, and the mark it opened (Count for none): an inline one waits for its
// first character.
struct OpenElement {
  Element element = Element::Other;
  MarkKind mark = MarkKind::Count;
  bool pending = false;
  std::string target;
};

}  // namespace

// One pass of Expat over the document, and the text it has made and not handed on yet.
class FictionBookText::Parser {
 public:
  // Where `facts` and `headings` are given, this is the first pass, which keeps them, the
  // images where `images` is given and the marks where `marks` is.
  Parser(ByteReader& document, const std::string& name, FictionBookFacts* facts, std::vector<Heading>* headings,
         BookImages* images, os::ScratchFile* marks)
      : document_(document),
        name_(name),
        keepFacts_(facts != nullptr),
        facts_(facts),
        headings_(headings),
        images_(images),
        parser_(XML_ParserCreateNS(nullptr, kSeparator)),
        marksFile_(marks),
        keepMarks_(marks != nullptr) {
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Parser::Start, &Parser::End);
    XML_SetCharacterDataHandler(parser_, &Parser::Characters);
    XML_SetUnknownEncodingHandler(parser_, UnknownEncoding, nullptr);
  }
  ~Parser() { XML_ParserFree(parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The next piece of the text into `piece`, handed over whole, not copied: at least
  // kPiece bytes while the document lasts (a piece of the document more at most), then
  // what is left, then nothing. The piece's own room is kept for the text to come.
  void Read(std::string& piece) {
    while (text_.size() < kPiece && !done_) ParseMore();
    piece.clear();
    piece.swap(text_);
  }

  void FlushMarks() {
    if (marksFile_) marksFile_->Write(marks_);
    marks_.clear();
  }
  // The targets of links that stand in the book, by their ids: the notes, and the others
  // that a link names.
  LinkTargets TakeTargets() {
    std::vector<LinkTarget> targets;
    for (auto& [id, target] : targets_)
      if (target.offset != LinkTarget::kNowhere && (target.note || target.reference != LinkTarget::kNowhere))
        targets.push_back(std::move(target));
    targets_.clear();
    return LinkTargets(std::move(targets));
  }

 private:
  void ParseMore() {
    piece_.resize(kPiece);
    const std::size_t n = document_.Read(piece_.data(), piece_.size());
    if (XML_Parse(parser_, piece_.data(), static_cast<int>(n), n == 0) != XML_STATUS_OK) Fail();
    done_ = n == 0;
  }

  [[noreturn]] void Fail() {
    throw Exception(name_ + ": line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ", column " +
                    std::to_string(XML_GetCurrentColumnNumber(parser_) + 1) + ": " +
                    XML_ErrorString(XML_GetErrorCode(parser_)));
  }

  static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<Parser*>(data)->StartElement(ElementOf(name), attributes);
  }
  static void XMLCALL End(void* data, const XML_Char* /*name*/) { static_cast<Parser*>(data)->EndElement(); }
  static void XMLCALL Characters(void* data, const XML_Char* s, int length) {
    static_cast<Parser*>(data)->Text(std::string_view(s, static_cast<std::size_t>(length)));
  }

  bool Inside(Element e) const noexcept { return opened_[static_cast<std::size_t>(e)] > 0; }

  void StartElement(Element element, const XML_Char** attributes) {
    const Element parent = open_.empty() ? Element::Other : open_.back().element;
    open_.push_back(OpenElement{element, MarkKind::Count, false, {}});
    ++opened_[static_cast<std::size_t>(element)];
    if (Inside(Element::Description)) {
      StartFact(element, parent, attributes);
      return;
    }
    if (element == Element::Binary && images_ && opened_[static_cast<std::size_t>(Element::Binary)] == 1)
      images_->Start(Attribute(attributes, "id"));
    if (Inside(Element::Binary) || !Inside(Element::Body)) return;
    if (StartInBody(element, parent, attributes)) Anchor(element, attributes);
  }

  // An element of a body; false where it needs no anchor of its own (a note has its mark).
  bool StartInBody(Element element, Element parent, const XML_Char** attributes) {
    switch (element) {
      case Element::Body: {
        // A body with a name (notes, comments) lists notes: their titles are no headings.
        notesBody_ = !Attribute(attributes, "name").empty();
        BlankLine();
        if (notesBody_) OpenMark(MarkKind::Notes);
        break;
      }
      case Element::Section:
        ++sections_;
        BlankLine();
        if (notesBody_ && !Attribute(attributes, "id").empty()) {
          const std::string_view id = Attribute(attributes, "id");
          if (LinkTarget* target = Target(id, true)) {
            target->note = true;
            if (target->offset == LinkTarget::kNowhere) target->offset = offset_;
          }
          OpenMark(MarkKind::Note, id);
          return false;
        }
        break;
      case Element::Poem:
        BlankLine();
        OpenMark(MarkKind::Poem);
        break;
      case Element::Stanza:
        BlankLine();
        OpenMark(MarkKind::Stanza);
        break;
      case Element::Epigraph: OpenMark(MarkKind::Epigraph); break;
      case Element::Cite: OpenMark(MarkKind::Cite); break;
      case Element::Table: OpenMark(MarkKind::Table); break;
      case Element::Row: OpenMark(MarkKind::Row); break;
      case Element::Title: StartTitle(parent); break;
      case Element::Paragraph: StartLine(); break;
      case Element::Verse:
      case Element::Subtitle:
      case Element::TextAuthor:
      case Element::Date:
      case Element::Cell:
      case Element::HeaderCell: {
        StartLine();
        static constexpr std::pair<Element, MarkKind> kLines[] = {{Element::Verse, MarkKind::Verse},
                                                                  {Element::Subtitle, MarkKind::Subtitle},
                                                                  {Element::TextAuthor, MarkKind::TextAuthor},
                                                                  {Element::Date, MarkKind::Date},
                                                                  {Element::Cell, MarkKind::Cell},
                                                                  {Element::HeaderCell, MarkKind::HeaderCell}};
        for (const auto& [e, kind] : kLines)
          if (e == element) OpenMark(kind);
        break;
      }
      case Element::Emphasis: OpenInline(MarkKind::Emphasis); break;
      case Element::Strong: OpenInline(MarkKind::Strong); break;
      case Element::Strikethrough: OpenInline(MarkKind::Strikethrough); break;
      case Element::Sub: OpenInline(MarkKind::Sub); break;
      case Element::Sup: OpenInline(MarkKind::Sup); break;
      case Element::Code: OpenInline(MarkKind::Code); break;
      case Element::Link: OpenLink(attributes); break;
      case Element::Image: {
        const std::string_view href = Attribute(attributes, kXlinkHref);
        // What the page says in the image's place: its alt text, else its title.
        std::string_view text = Attribute(attributes, "alt");
        if (text.empty()) text = Attribute(attributes, "title");
        if (keepMarks_ && href.size() > 1 && href[0] == '#') PutMark(MarkKind::Image, false, href.substr(1), text);
        break;
      }
      case Element::EmptyLine:
        if (!inLine_) Emit("\r\n");
        lastBlank_ = true;
        break;
      default: break;
    }
    return true;
  }

  // An element that a link may lead to.
  void Anchor(Element element, const XML_Char** attributes) {
    const std::string_view id = Attribute(attributes, "id");
    if (keepMarks_ && !id.empty()) {
      // An id is kept for a link that comes later as for one that came before, within
      // the budget where it is not a section's.
      LinkTarget* target = Target(id, false);
      if (!target && (element == Element::Section || unlinkedIdBytes_ < kMostUnlinkedIdBytes)) {
        if (element != Element::Section) unlinkedIdBytes_ += id.size() + kTargetCost;
        target = Target(id, true);
      }
      if (target && target->offset == LinkTarget::kNowhere) target->offset = offset_;
      PutMark(MarkKind::Anchor, false, id);
    }
  }

  void EndElement() {
    const OpenElement open = open_.back();
    const Element element = open.element;
    open_.pop_back();
    --opened_[static_cast<std::size_t>(element)];
    if (Inside(Element::Description) || element == Element::Description) {
      EndFact(element);
      return;
    }
    if (element == Element::Binary && images_ && !Inside(Element::Binary)) images_->End();
    if (Inside(Element::Binary) || !(Inside(Element::Body) || element == Element::Body)) return;
    CloseMark(open);
    if (IsLine(element)) EndLine();
    if (element == Element::Title) EndTitle();
    if (element == Element::Section) --sections_;
  }

  static constexpr std::string_view kXlinkHref = "http://www.w3.org/1999/xlink|href";

  static std::string_view Attribute(const XML_Char** attributes, std::string_view name) noexcept {
    for (const XML_Char** a = attributes; a && *a; a += 2)
      if (std::string_view(a[0]) == name) return a[1];
    return {};
  }

  // The target of `id`, kept where it is one already or `keep` says so; null where not.
  LinkTarget* Target(std::string_view id, bool keep) {
    if (!keepMarks_) return nullptr;
    auto at = targets_.find(id);
    if (at == targets_.end()) {
      if (!keep) return nullptr;
      at = targets_.emplace(std::string(id), LinkTarget{}).first;
      at->second.id = id;
    }
    return &at->second;
  }

  // A block or a line's mark, opened where no line is open (or where it opens the line).
  void OpenMark(MarkKind kind, std::string_view target = {}) {
    if (!keepMarks_ || (inLine_ && IsBlockMark(kind))) return;
    open_.back().mark = kind;
    PutMark(kind, false, target);
  }
  // A mark within a line, written once its first character comes (so that it starts at
  // a word, not at the blank before it); one that gets none is left out.
  void OpenInline(MarkKind kind, std::string_view target = {}) {
    if (!keepMarks_ || !inLine_) return;
    open_.back().mark = kind;
    open_.back().pending = true;
    open_.back().target = target;
    if (firstPending_ == kNoPending) firstPending_ = open_.size() - 1;
  }
  void OpenLink(const XML_Char** attributes) {
    const std::string_view href = Attribute(attributes, kXlinkHref);
    if (href.size() > 1 && href[0] == '#') {
      OpenInline(Attribute(attributes, "type") == "note" ? MarkKind::NoteReference : MarkKind::InternalLink,
                 href.substr(1));
    } else if (IsWebAddress(href)) {
      OpenInline(MarkKind::Link, href);
    }
  }
  void WritePending() {
    for (std::size_t i = firstPending_; i < open_.size(); ++i) {
      OpenElement& open = open_[i];
      if (!open.pending) continue;
      open.pending = false;
      PutMark(open.mark, false, open.target);
      if (open.mark == MarkKind::InternalLink || open.mark == MarkKind::NoteReference) {
        LinkTarget* target = Target(open.target, true);
        if (target->reference == LinkTarget::kNowhere) target->reference = offset_;
      }
    }
    firstPending_ = kNoPending;
  }
  void CloseMark(const OpenElement& open) {
    if (open.mark == MarkKind::Count) return;
    if (open.pending) {
      if (firstPending_ == open_.size()) firstPending_ = kNoPending;
      return;
    }
    PutMark(open.mark, true, {});
  }
  void PutMark(MarkKind kind, bool end, std::string_view target, std::string_view text = {}) {
    mark_.offset = offset_;
    mark_.kind = kind;
    mark_.end = end;
    mark_.target.assign(target);
    mark_.text.assign(text);  // its record keeps what it may of it
    AppendMark(marks_, mark_);
    if (marks_.size() >= kPiece) FlushMarks();
  }

  void Text(std::string_view text) {
    if (Inside(Element::Description)) {
      // Expat hands on whole characters: a field is cut between two, and stays cut.
      if (!keepFacts_ || fieldCut_) return;
      fieldCut_ = field_.size() + text.size() > kMostFieldBytes;
      field_ += utf8::CutAtCharacter(text, kMostFieldBytes - field_.size());
      return;
    }
    if (Inside(Element::Binary)) {
      if (images_) images_->Add(text);
      return;
    }
    if (!inLine_) return;  // the blanks between the elements of a body
    if (firstPending_ != kNoPending) {
      // The marks waiting for a character get it at the first that is no blank, after the
      // blank before it.
      const std::size_t first = static_cast<std::size_t>(std::ranges::find_if_not(text, IsXmlSpace) - text.begin());
      if (first == text.size()) {
        space_ = space_ || (lineHasText_ && !text.empty());
        return;
      }
      if ((space_ || first > 0) && lineHasText_) Emit(" ");
      space_ = false;
      WritePending();
      text.remove_prefix(first);
    }
    // Each run of blanks becomes one space between words, in one sweep over the piece.
    const std::size_t before = text_.size();
    text_.resize(before + text.size() + 1);  // a space before the first word, at most
    char* const start = text_.data() + before;
    char* out = start;
    bool space = space_, hasText = lineHasText_;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
      if (IsXmlSpace(*p)) {
        space = hasText;
        ++p;
        continue;
      }
      // A word, copied at once.
      const char* const word = p;
      do p = SkipToLowByte(p + 1, end);
      while (p < end && !IsXmlSpace(*p));
      if (space) *out++ = ' ';
      space = false;
      hasText = true;
      std::memcpy(out, word, static_cast<std::size_t>(p - word));
      out += p - word;
    }
    const auto added = static_cast<std::size_t>(out - start);
    text_.resize(before + added);
    offset_ += added;
    space_ = space;
    lineHasText_ = hasText;
    if (inTitle_ && titleText_.size() < kMostTitleBytes + 4)
      titleText_.append(text_, before, std::min(added, kMostTitleBytes + 4));
  }

  void Emit(std::string_view bytes) {
    text_ += bytes;
    offset_ += bytes.size();
    if (inTitle_ && inLine_ && titleText_.size() < kMostTitleBytes + 4) titleText_ += bytes;
  }
  // An empty line before a section, poem or stanza, unless one stands there already or
  // nothing came before.
  void BlankLine() {
    if (inLine_ || lastBlank_) return;
    Emit("\r\n");
    lastBlank_ = true;
  }
  void StartLine() {
    if (inLine_) EndLine();  // a paragraph within a paragraph ends the first
    inLine_ = true;
    lineHasText_ = space_ = false;
    if (inTitle_ && titleLines_ > 0 && !titleText_.empty()) titleText_ += ' ';
  }
  void EndLine() {
    inLine_ = false;
    if (!lineHasText_) return;
    if (inTitle_) {
      ++titleLines_;
      titleEnd_ = offset_;
    }
    Emit("\r\n");
    lastBlank_ = false;
  }

  void StartTitle(Element parent) {
    // A section's title is a heading at its depth, but in a body of notes; a body's title
    // is text.
    inTitle_ = keepFacts_ && parent == Element::Section && !notesBody_;
    if (parent != Element::Section || notesBody_) OpenMark(MarkKind::Title);
    titleText_.clear();
    titleLines_ = 0;
    titleStart_ = offset_;
  }
  void EndTitle() {
    if (!inTitle_) return;
    inTitle_ = false;
    if (titleLines_ == 0) return;
    Heading heading;
    heading.offset = titleStart_;
    heading.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(titleEnd_ - titleStart_, UINT32_MAX));
    heading.level = sections_ <= 1 ? 1 : 2;
    heading.title = std::string(utf8::CutAtCharacter(TrimBlanks(titleText_), kMostTitleBytes));
    headings_->push_back(std::move(heading));
  }

  // The text of a field is what stands in it since the last element of the description
  // that the facts know began or ended: the markup within a paragraph (emphasis, links)
  // keeps its text.
  void StartFact(Element element, Element parent, const XML_Char** attributes) {
    if (element == Element::Other || IsInline(element)) return;
    ClearField();
    if (!keepFacts_ || !Inside(Element::TitleInfo)) return;
    if ((element == Element::Author || element == Element::Translator) && parent == Element::TitleInfo) author_ = {};
    // The cover: the first image of the title's coverpage, by its link "#id".
    if (parent == Element::Coverpage && facts_->cover.empty()) {
      const std::string_view href = Attribute(attributes, kXlinkHref);
      if (href.starts_with('#')) facts_->cover = href.substr(1);
    }
    if (element == Element::Sequence && parent == Element::TitleInfo && facts_->series.empty()) {
      std::string name, number;
      for (const XML_Char** a = attributes; a && *a; a += 2) {
        if (std::string_view(a[0]) == "name") name = OneSpaced(utf8::CutAtCharacter(a[1], kMostFieldBytes));
        if (std::string_view(a[0]) == "number") number = SeriesNumber(utf8::CutAtCharacter(a[1], 16));
      }
      if (name.empty()) return;
      facts_->series = std::move(name);
      facts_->seriesNumber = std::move(number);
    }
  }

  void EndFact(Element element) {
    if (element == Element::Other || IsInline(element)) return;
    const std::string value(TrimBlanks(field_));
    ClearField();
    if (!keepFacts_) return;
    const Element parent = open_.empty() ? Element::Other : open_.back().element;
    if (element == Element::Id && parent == Element::DocumentInfo) facts_->id = value;
    if (!Inside(Element::TitleInfo)) return;
    const auto add = [&](std::string& to) {
      if (value.empty()) return;
      if (!to.empty()) to += ' ';
      to += value;
    };
    const auto addName = [&](std::vector<std::string>& to, const std::string& name) {
      if (!name.empty() && to.size() < kMostNames) to.push_back(name);
    };
    switch (element) {
      case Element::BookTitle: facts_->title = value; break;
      case Element::FirstName:
      case Element::MiddleName:
      case Element::LastName: add(author_.name); break;
      case Element::Nickname: author_.nickname = value; break;
      case Element::Lang: facts_->language = value; break;
      case Element::Genre:
        if (parent == Element::TitleInfo) addName(facts_->genres, value);
        break;
      case Element::Paragraph:
        if (Inside(Element::Annotation)) AddAnnotationLine(value);
        break;
      default: break;
    }
    if ((element == Element::Author || element == Element::Translator) && parent == Element::TitleInfo)
      addName(element == Element::Author ? facts_->authors : facts_->translators,
              author_.name.empty() ? author_.nickname : author_.name);
  }

  void ClearField() noexcept {
    field_.clear();
    fieldCut_ = false;
  }

  // A paragraph of the annotation, on a line of its own, as far as the annotation's bound.
  void AddAnnotationLine(std::string_view paragraph) {
    std::string& annotation = facts_->annotation;
    const std::string line = OneSpaced(paragraph);
    if (line.empty() || annotation.size() + 1 >= kMostAnnotationBytes) return;
    if (!annotation.empty()) annotation += '\n';
    annotation += utf8::CutAtCharacter(line, kMostAnnotationBytes - annotation.size());
  }

  ByteReader& document_;
  const std::string& name_;
  const bool keepFacts_;  // the first pass keeps the facts and the headings
  FictionBookFacts* const facts_;
  std::vector<Heading>* const headings_;
  BookImages* const images_;  // where the first pass keeps them
  XML_Parser parser_;
  std::string piece_;
  std::string text_;          // made and not handed on yet
  std::uint64_t offset_ = 0;  // of the text made so far
  bool done_ = false;
  static constexpr std::size_t kNoPending = static_cast<std::size_t>(-1);
  std::vector<OpenElement> open_;  // the elements open, outermost first
  std::size_t firstPending_ = kNoPending;
  std::array<std::size_t, static_cast<std::size_t>(Element::Count)> opened_{};  // how many of each
  int sections_ = 0;                                                            // open
  bool notesBody_ = false;
  bool inLine_ = false, lineHasText_ = false, space_ = false, lastBlank_ = true;
  bool inTitle_ = false;
  std::size_t titleLines_ = 0;
  std::uint64_t titleStart_ = 0, titleEnd_ = 0;
  std::string titleText_;
  std::string field_;  // the text of a field of the description
  // The first pass writes its marks to `marksFile_` as it makes them, and keeps the
  // targets of links: each section's id, and any other element's that a link met before
  // it names.
  os::ScratchFile* const marksFile_;
  const bool keepMarks_;
  std::string marks_;
  Mark mark_;
  std::map<std::string, LinkTarget, std::less<>> targets_;
  std::size_t unlinkedIdBytes_ = 0;  // of the ids that were kept before a link named them
  bool fieldCut_ = false;
  struct {
    std::string name, nickname;
  } author_;
};

FictionBookText::FictionBookText(ByteReader& document, std::string name, FictionBookKeeps keep)
    : document_(document), name_(std::move(name)), keepImages_(keep.images), keepMarks_(keep.marks) {
  StartPass();
}

FictionBookText::~FictionBookText() = default;

void FictionBookText::StartPass() {
  parsing_.reset();
  unread_ = {};
  // Once a pass read the document through, the next read the text it kept, where it
  // could keep it; else they parse the document again.
  fromScratch_ = readThrough_ && scratch_.Rewind();
  if (fromScratch_) {
    parser_.reset();
    return;
  }
  // Until a pass reads the document through, each pass is the first and keeps the facts
  // and the text.
  if (!readThrough_) {
    facts_ = {};
    headings_.clear();
    images_ = keepImages_ ? std::make_unique<BookImages>() : nullptr;
    targets_ = LinkTargets();
    scratch_ = os::ScratchFile::Make();
    if (keepMarks_) marks_ = os::ScratchFile::Make();
  }
  const bool first = !readThrough_;
  parser_ = std::make_unique<Parser>(document_, name_, first ? &facts_ : nullptr, first ? &headings_ : nullptr,
                                     first ? images_.get() : nullptr, first && marks_ ? &marks_ : nullptr);
  // Expat parses on the worker while the text made before is used here: the pieces end
  // with an empty one, and the worker may build more of them, empty, until it is stopped.
  parsing_ = std::make_unique<PagePipeline<std::string>>(
      INT_MAX, [this](int, std::string& piece, int) { parser_->Read(piece); }, 4);
}

std::size_t FictionBookText::Read(char* buffer, std::size_t max) {
  if (fromScratch_) return scratch_.Read(buffer, max, name_);
  if (unread_.empty() && parsing_) {
    unread_ = parsing_->Next();
    if (unread_.empty()) parsing_.reset();  // parsed through: the worker stops
  }
  const std::size_t n = std::min(max, unread_.size());
  std::memcpy(buffer, unread_.data(), n);
  unread_.remove_prefix(n);
  if (!readThrough_) scratch_.Write(std::string_view(buffer, n));
  if (n == 0 && !parsing_ && !readThrough_) {
    // Parsed through, and the worker stopped: what the parser kept is this thread's now.
    readThrough_ = true;
    parser_->FlushMarks();
    targets_ = parser_->TakeTargets();
  }
  return n;
}

void FictionBookText::Rewind() {
  parsing_.reset();  // the worker stops before the document is rewound
  document_.Rewind();
  StartPass();
}

bool IsFictionBook(ByteReader& document) {
  struct Probe {
    XML_Parser parser;
    bool root = false, fictionBook = false;
  } probe{XML_ParserCreateNS(nullptr, kSeparator)};
  if (!probe.parser) throw std::bad_alloc();
  XML_SetUserData(probe.parser, &probe);
  XML_SetUnknownEncodingHandler(probe.parser, UnknownEncoding, nullptr);
  XML_SetStartElementHandler(probe.parser, [](void* data, const XML_Char* name, const XML_Char**) {
    auto& p = *static_cast<Probe*>(data);
    p.root = true;
    p.fictionBook = std::string_view(name) == std::string(kNamespace) + kSeparator + "FictionBook";
    XML_StopParser(p.parser, XML_FALSE);
  });
  // The root element stands within the first bytes; what is no XML fails at once.
  std::string piece(4096, '\0');
  for (std::size_t read = 0; !probe.root && read < 16 * piece.size();) {
    const std::size_t n = document.Read(piece.data(), piece.size());
    read += n;
    if (XML_Parse(probe.parser, piece.data(), static_cast<int>(n), n == 0) != XML_STATUS_OK || n == 0) break;
  }
  XML_ParserFree(probe.parser);
  document.Rewind();
  return probe.fictionBook;
}

}  // namespace folian
