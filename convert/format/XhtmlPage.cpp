#include "XhtmlPage.h"

#include <array>

#include "PageFormat.h"
#include "Utf8Blocks.h"

#include "UnicodeText.h"

namespace folian {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // …

// Where an escaped text goes: a page's text, where CR LF stays a line of its own; other
// element content, where a line end is a space; an attribute value in double quotes.
enum class Context { PageText, Element, Attribute };

// ASCII bytes that pass as they are, by context.
using PlainTable = std::array<bool, 256>;
constexpr PlainTable MakePlainTable(Context context) {
  PlainTable plain{};
  for (unsigned b = 0x20; b < 0x80; ++b) plain[b] = b != '&' && b != '<' && b != '>';
  if (context == Context::Attribute) plain['"'] = false;
  return plain;
}
constexpr PlainTable kPlainPageText = MakePlainTable(Context::PageText);
constexpr PlainTable kPlainElement = MakePlainTable(Context::Element);
constexpr PlainTable kPlainAttribute = MakePlainTable(Context::Attribute);

bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

void AppendEscaped(std::string& out, std::string_view text, Context context) {
  const PlainTable& plain = context == Context::PageText  ? kPlainPageText
                            : context == Context::Element ? kPlainElement
                                                          : kPlainAttribute;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // The ASCII bytes that a block of sixteen may not hold.
  const auto special = [attribute = context == Context::Attribute](scan::Bytes16 v) {
    scan::Mask16 stop = (v < 0x20) | (v == '&') | (v == '<') | (v == '>');
    if (attribute) stop |= v == '"';
    return stop;
  };
  std::size_t run = 0, i = 0;  // text[run, i) passes as it is
  while (i < n) {
    if (i > 0 && i + scan::kWidth <= n) {
      if (const std::size_t block = scan::TwoByteBlock(p + i, special)) {
        i += block;
        continue;
      }
    }
    const unsigned char b = p[i];
    if (plain[b]) {
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF && i + 1 < n && IsContinuation(p[i + 1])) {  // Cyrillic and the like
      i += 2;
      continue;
    }
    if (b >= 0x80) {
      const std::size_t size = WellFormedUtf8Length(text.substr(i));
      const bool nonCharacter = size == 3 && b == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE;  // U+FFFE, U+FFFF
      if (size != 0 && !nonCharacter) {
        i += size;
        continue;
      }
      out.append(text, run, i - run);
      out += kReplacement;
      i += size != 0 ? size : 1;
      run = i;
      continue;
    }
    out.append(text, run, i - run);
    const bool page = context == Context::PageText;
    switch (b) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += page ? "<br/>" : " "; break;
      case '\n': out += page ? '\n' : ' '; break;
      case '\t': out += page ? '\t' : ' '; break;
      default: out += ' ';  // a control character, which XML does not allow
    }
    run = ++i;
  }
  out.append(text, run, n - run);
}

// A folder name in a link: bytes other than letters, digits, "-", ".", "_", "~" and "/"
// as %XX, so that spaces, "#", "?" and "%" in a name do not change the link's meaning.
void AppendUrlPath(std::string& out, std::string_view path) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char ch : path) {
    const auto b = static_cast<unsigned char>(ch);
    const bool unreserved = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                            b == '.' || b == '_' || b == '~' || b == '/';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
}

void AppendHead(std::string& out, std::string_view title, std::string_view suffix) {
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE html PUBLIC \"-//WAPFORUM//DTD XHTML Mobile 1.0//EN\" "
      "\"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
      "<head>\n"
      "<meta http-equiv=\"Content-Type\" content=\"application/xhtml+xml; charset=UTF-8\"/>\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
      "<title>";
  AppendEscaped(out, title, Context::Element);
  if (!title.empty() && !suffix.empty()) out += ' ';
  out += suffix;
  out +=
      "</title>\n"
      "<style type=\"text/css\">\n"
      "body{margin:0.8em;font-family:Georgia,serif;font-size:1.1em;line-height:1.5;color:#222;background:#fdfcf7}\n"
      "a{color:#0650a0}.nav{font-family:sans-serif;font-size:0.9em;text-align:center;color:#777}\n"
      "h1{font-size:1.3em}.toc{list-style:none;padding:0}.toc li{margin:0.4em 0}\n"
      ".toc a{color:#222;text-decoration:none}.n{color:#0650a0;font-weight:bold;margin-right:0.3em}\n"
      "</style>\n"
      "</head>\n"
      "<body>\n";
}

constexpr std::string_view kTail = "</body>\n</html>\n";

void AppendLink(std::string& out, std::string_view href, std::string_view rel, std::string_view label) {
  out += "<a href=\"";
  out += href;
  out += "\" rel=\"";
  out += rel;
  out += "\">";
  out += label;
  out += "</a>";
}

void AppendNavigation(std::string& out, int number, int total) {
  out += "<p class=\"nav\">";
  if (number > 0) {
    AppendLink(out, XhtmlPageFileName(number - 1), "prev", "Previous");
    out += " | ";
  }
  AppendLink(out, kContentsFileName, "contents", "Contents");
  out += ' ';
  out += std::to_string(number + 1);
  out += '/';
  out += std::to_string(total);
  if (number + 1 < total) {
    out += " | ";
    AppendLink(out, XhtmlPageFileName(number + 1), "next", "Next");
  }
  out += "</p>\n";
}

}  // namespace

std::string XhtmlPageFileName(int number) { return "text" + std::to_string(number) + ".html"; }

void BuildXhtmlPage(std::string& out, std::string_view bookName, int number, int total, std::string_view text) {
  out.clear();
  out.reserve(text.size() + text.size() / 8 + 2048);
  AppendHead(out, bookName, std::to_string(number + 1) + "/" + std::to_string(total));
  AppendNavigation(out, number, total);
  out += "<p class=\"text\">";
  AppendEscaped(out, text, Context::PageText);
  out += "</p>\n";
  AppendNavigation(out, number, total);
  out += kTail;
}

std::string FirstWords(std::string_view text, std::size_t maxCharacters) {
  // The words with single spaces between them, up to one character more than fits.
  std::string words;
  std::size_t characters = 0, lastSpace = std::string::npos;  // the byte offset of the last space kept
  bool space = false;
  for (std::size_t i = 0; i < text.size() && characters <= maxCharacters;) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b <= ' ') {
      space = !words.empty();
      ++i;
      continue;
    }
    if (space) {
      lastSpace = words.size();
      words += ' ';
      ++characters;
      space = false;
      if (characters > maxCharacters) break;
    }
    const std::size_t size = b < 0x80 ? 1 : std::max<std::size_t>(WellFormedUtf8Length(text.substr(i)), 1);
    words.append(text, i, size);
    ++characters;
    i += size;
  }
  if (characters <= maxCharacters) return words;
  // Too long: keep the words that fit whole, or the first characters of a longer word.
  if (lastSpace == std::string::npos) {
    std::size_t end = 0;
    for (std::size_t kept = 0; kept < maxCharacters; ++kept) {
      const auto b = static_cast<unsigned char>(words[end]);
      end += b < 0x80 ? 1 : std::max<std::size_t>(WellFormedUtf8Length(std::string_view(words).substr(end)), 1);
    }
    words.resize(end);
  } else {
    words.resize(lastSpace);
  }
  words += kEllipsis;
  return words;
}

void AppendContentsHead(std::string& out, std::string_view bookName, int pages) {
  AppendHead(out, bookName, bookName.empty() ? "Contents" : "");
  out += "<h1>";
  AppendEscaped(out, bookName, Context::Element);
  out += "</h1>\n";
  out += pages == 0 ? "<p>The book is empty.</p>\n" : "<ul class=\"toc\">\n";
}

void AppendContentsEntry(std::string& out, int number, std::string_view firstWords) {
  out += "<li><a href=\"";
  out += XhtmlPageFileName(number);
  out += "\"><span class=\"n\">";
  out += std::to_string(number + 1);
  out += "</span> ";
  AppendEscaped(out, firstWords, Context::Element);
  out += "</a></li>\n";
}

void AppendContentsTail(std::string& out, int pages) {
  if (pages > 0) out += "</ul>\n";
  out += kTail;
}

std::string BuildContentsPage(std::string_view bookName, std::span<const std::string> firstWords) {
  std::string out;
  const int pages = static_cast<int>(firstWords.size());
  AppendContentsHead(out, bookName, pages);
  for (int i = 0; i < pages; ++i) AppendContentsEntry(out, i, firstWords[static_cast<std::size_t>(i)]);
  AppendContentsTail(out, pages);
  return out;
}

std::string BuildBatchIndex(std::span<const BatchBook> books) {
  std::string out;
  AppendHead(out, "Books", "");
  out += "<h1>Books</h1>\n";
  if (books.empty()) {
    out += "<p>No books.</p>\n";
  } else {
    out += "<ul class=\"toc\">\n";
    for (const BatchBook& book : books) {
      std::string href;
      AppendUrlPath(href, book.folder);
      href += '/';
      href += kContentsFileName;
      out += "<li><a href=\"";
      AppendEscaped(out, href, Context::Attribute);
      out += "\">";
      AppendEscaped(out, book.name, Context::Element);
      out += "</a></li>\n";
    }
    out += "</ul>\n";
  }
  out += kTail;
  return out;
}

namespace {

class Xhtml final : public PageFormat {
 public:
  std::string_view Name() const noexcept override { return "xhtml"; }
  std::string_view Extension() const noexcept override { return ".html"; }
  TextKind Text() const noexcept override { return TextKind::Unicode; }
  void Build(PageBytes& page, const PageInfo& info, std::string_view text) const override {
    BuildXhtmlPage(page.String(), info.bookName, info.number, info.total, text);
  }
  std::string_view ContentsName() const noexcept override { return kContentsFileName; }
  void ContentsNote(std::string& note, std::string_view text) const override { note = FirstWords(text); }
  void ContentsHead(std::string& out, std::string_view bookName, int total) const override {
    AppendContentsHead(out, bookName, total);
  }
  void ContentsEntry(std::string& out, int number, std::string_view note) const override {
    AppendContentsEntry(out, number, note);
  }
  void ContentsTail(std::string& out, int total) const override { AppendContentsTail(out, total); }
};

}  // namespace

const PageFormat& XhtmlFormat() noexcept {
  static const Xhtml kXhtml;
  return kXhtml;
}

}  // namespace folian
