#include "FictionBookText.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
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
  Body,
  Section,
  Title,
  Paragraph,  // p, v, subtitle, text-author: each a line
  EmptyLine,
  Poem,
  Stanza,
  Binary,
  Count,
};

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
      {"body", Element::Body},
      {"section", Element::Section},
      {"title", Element::Title},
      {"p", Element::Paragraph},
      {"v", Element::Paragraph},
      {"subtitle", Element::Paragraph},
      {"text-author", Element::Paragraph},
      {"empty-line", Element::EmptyLine},
      {"poem", Element::Poem},
      {"stanza", Element::Stanza},
      {"binary", Element::Binary},
  };
  for (const auto& [n, e] : kElements)
    if (n == local) return e;
  return Element::Other;
}

bool IsXmlSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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
  while (p<end&& static_cast<unsigned char>(*p)> ' ') ++p;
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

}  // namespace

// One pass of Expat over the document, and the text it has made and not handed on yet.
class FictionBookText::Parser {
 public:
  // Where `facts` and `headings` are given, this is the first pass, which keeps them.
  Parser(ByteReader& document, const std::string& name, FictionBookFacts* facts, std::vector<Heading>* headings)
      : document_(document),
        name_(name),
        keepFacts_(facts != nullptr),
        facts_(facts),
        headings_(headings),
        parser_(XML_ParserCreateNS(nullptr, kSeparator)) {
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Parser::Start, &Parser::End);
    XML_SetCharacterDataHandler(parser_, &Parser::Characters);
    XML_SetUnknownEncodingHandler(parser_, UnknownEncoding, nullptr);
  }
  ~Parser() { XML_ParserFree(parser_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  std::size_t Read(char* buffer, std::size_t max) {
    while (text_.size() - handed_ < max && !done_) ParseMore();
    const std::size_t n = std::min(max, text_.size() - handed_);
    std::memcpy(buffer, text_.data() + handed_, n);
    handed_ += n;
    // What was handed on goes, once it is most of what is held: the text held stays
    // within a few pieces, and little is moved.
    if (handed_ >= kPiece && 2 * handed_ >= text_.size()) {
      text_.erase(0, handed_);
      handed_ = 0;
    }
    return n;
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
    const Element parent = open_.empty() ? Element::Other : open_.back();
    open_.push_back(element);
    ++opened_[static_cast<std::size_t>(element)];
    if (Inside(Element::Description)) {
      if (element == Element::Author && parent == Element::TitleInfo) author_ = {};
      field_.clear();
      return;
    }
    if (Inside(Element::Binary) || !Inside(Element::Body)) return;
    switch (element) {
      case Element::Body: {
        // A body with a name (notes, comments) lists notes: their titles are no headings.
        notesBody_ = false;
        for (const XML_Char** a = attributes; a && *a; a += 2)
          if (std::string_view(a[0]) == "name") notesBody_ = true;
        BlankLine();
        break;
      }
      case Element::Section:
        ++sections_;
        BlankLine();
        break;
      case Element::Poem:
      case Element::Stanza: BlankLine(); break;
      case Element::Title: StartTitle(parent); break;
      case Element::Paragraph: StartLine(); break;
      case Element::EmptyLine:
        if (!inLine_) Emit("\r\n");
        lastBlank_ = true;
        break;
      default: break;
    }
  }

  void EndElement() {
    const Element element = open_.back();
    open_.pop_back();
    --opened_[static_cast<std::size_t>(element)];
    if (Inside(Element::Description) || element == Element::Description) {
      EndFact(element);
      return;
    }
    if (Inside(Element::Binary) || !Inside(Element::Body)) return;
    if (element == Element::Paragraph) EndLine();
    if (element == Element::Title) EndTitle();
    if (element == Element::Section) --sections_;
  }

  void Text(std::string_view text) {
    if (Inside(Element::Description)) {
      if (keepFacts_) field_ += text;
      return;
    }
    if (!inLine_) return;  // the blanks between the elements of a body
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

  void EndFact(Element element) {
    if (!keepFacts_ || !Inside(Element::TitleInfo)) return;
    const std::string value(TrimBlanks(field_));
    const auto add = [&](std::string& to) {
      if (value.empty()) return;
      if (!to.empty()) to += ' ';
      to += value;
    };
    switch (element) {
      case Element::BookTitle: facts_->title = value; break;
      case Element::FirstName:
      case Element::MiddleName:
      case Element::LastName: add(author_.name); break;
      case Element::Nickname: author_.nickname = value; break;
      case Element::Lang: facts_->language = value; break;
      default: break;
    }
    if (element == Element::Author && open_.back() == Element::TitleInfo) {
      const std::string& shown = author_.name.empty() ? author_.nickname : author_.name;
      if (!shown.empty()) facts_->authors.push_back(shown);
    }
    field_.clear();
  }

  ByteReader& document_;
  const std::string& name_;
  const bool keepFacts_;  // the first pass keeps the facts and the headings
  FictionBookFacts* const facts_;
  std::vector<Heading>* const headings_;
  XML_Parser parser_;
  std::string piece_;
  std::string text_;  // made and not handed on yet, from `handed_`
  std::size_t handed_ = 0;
  std::uint64_t offset_ = 0;  // of the text made so far
  bool done_ = false;
  std::vector<Element> open_;                                                   // the elements open, outermost first
  std::array<std::size_t, static_cast<std::size_t>(Element::Count)> opened_{};  // how many of each
  int sections_ = 0;                                                            // open
  bool notesBody_ = false;
  bool inLine_ = false, lineHasText_ = false, space_ = false, lastBlank_ = true;
  bool inTitle_ = false;
  std::size_t titleLines_ = 0;
  std::uint64_t titleStart_ = 0, titleEnd_ = 0;
  std::string titleText_;
  std::string field_;  // the text of a field of the description
  struct {
    std::string name, nickname;
  } author_;
};

FictionBookText::FictionBookText(ByteReader& document, std::string name) : document_(document), name_(std::move(name)) {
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
    scratch_ = os::ScratchFile::Make();
  }
  parser_ =
      std::make_unique<Parser>(document_, name_, readThrough_ ? nullptr : &facts_, readThrough_ ? nullptr : &headings_);
  // Expat parses on the worker while the text made before is used here: the pieces end
  // with an empty one, and the worker may build more of them, empty, until it is stopped.
  parsing_ = std::make_unique<PagePipeline<std::string>>(
      INT_MAX,
      [this](int, std::string& piece, int) {
        piece.resize(kPiece);
        piece.resize(parser_->Read(piece.data(), kPiece));
      },
      4);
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
  if (n == 0 && !parsing_) readThrough_ = true;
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
