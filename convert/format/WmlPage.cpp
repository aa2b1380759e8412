#include "WmlPage.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "PageFormat.h"
#include "PageText.h"
#include "Russiancodetables.h"
#include "Unicode.h"
#include "UnicodeTables.h"

namespace folian {
namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\r\n"
    "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\"\r\n"
    "\t\t\t\"http://www.wapforum.org/DTD/wml_1.1.xml\">\r\n"
    "<wml>\r\n"
    "<card id=\"p";
constexpr std::string_view kAfterCardId =
    "\" title=\"\">\r\n"
    "<do type=\"prev\" label=\"Back\"><prev/></do>\r\n"
    "<p>";
constexpr std::string_view kAfterText = "<br/>\r\n<a href=\"text";
constexpr std::string_view kTail =
    ".wml\">Next<br/>\r\n"
    "</a><br/>\r\n"
    "</p>\r\n"
    "</card></wml>\r\n";

constexpr std::size_t kMaxNumberDigits = 11;

char* PutNumber(char* out, int number) noexcept { return std::to_chars(out, out + kMaxNumberDigits, number).ptr; }

char* Put(char* out, std::string_view text) noexcept { return std::copy(text.begin(), text.end(), out); }

class Wml final : public PageFormat {
 public:
  std::string_view Name() const noexcept override { return "wml"; }
  std::string_view Extension() const noexcept override { return ".wml"; }
  TextKind Text() const noexcept override { return TextKind::Bytes; }
  void Build(PageBytes& page, const PageInfo& info, std::string_view text) const override {
    page.SetSize(BuildPage(text, info.number, page.Room(MaxPageSize(text.size())), info.book.toKoi8));
  }
};

// The pages that keep the book's lines on a WAP browser, where a line end inside <p> is
// only white space, the card title is what the browser shows above the text, and the
// Back key is otherwise the only way back. Between the same head and tail, each line of
// the text ends in "<br/>", the card is titled "NAME N/T", and the links lead to the
// previous and the next page where those exist.
constexpr std::string_view kTitle = "\" title=\"";
constexpr std::string_view kAfterTitle =
    "\">\r\n"
    "<do type=\"prev\" label=\"Back\"><prev/></do>\r\n"
    "<p>";
constexpr std::string_view kLineEnd = "<br/>\r\n";
constexpr std::string_view kLink = "<a href=\"text";
constexpr std::string_view kAfterPrevious = ".wml\">Previous</a><br/>\r\n";
constexpr std::string_view kAfterNext = ".wml\">Next</a><br/>\r\n";
constexpr std::string_view kLinesTail =
    "</p>\r\n"
    "</card></wml>\r\n";
constexpr std::string_view kQuote = "&quot;";

// The book's name (UTF-8) as the pages' text is: Windows-1251, "?" for a character
// that it lacks and for a byte that is not UTF-8; a control character (even a zero
// byte, which no text holds but a name given in memory may) is a blank.
std::string NameInWindows1251(std::string_view name) {
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    const Utf8Char c = DecodeUtf8At(name, at);
    at += c.size;
    char byte = '?';
    if (c.code < 0x20) {
      byte = ' ';
    } else if (c.code < 0x80) {
      byte = static_cast<char>(c.code);
    } else if (c.size > 1 && c.code != 0xFFFD) {
      const auto* found = std::find(kWindows1251Upper.begin(), kWindows1251Upper.end(), c.code);
      if (found != kWindows1251Upper.end()) byte = static_cast<char>(0x80 + (found - kWindows1251Upper.begin()));
    }
    out += byte;
  }
  return out;
}

// The name in the title attribute: as the text is, and a quote as a reference, also
// where WinToKOI makes one of a character (“ and ”).
char* PutTitleName(char* out, std::string_view name) noexcept {
  const auto quote = [](char c) { return kWinToKOI[static_cast<unsigned char>(c)] == '"'; };
  for (auto at = std::find_if(name.begin(), name.end(), quote); at != name.end();
       at = std::find_if(name.begin(), name.end(), quote)) {
    const auto before = static_cast<std::size_t>(at - name.begin());
    out = Put(PutPageText(out, name.substr(0, before)), kQuote);
    name.remove_prefix(before + 1);
  }
  return PutPageText(out, name);
}

// The text with each line end as "<br/>" CR LF, the last line ended so too. A line end
// is a CR LF, or a CR that ends the text; then the next page starts with its LF, which
// is left out, since its line has ended.
char* PutLines(char* out, std::string_view text, const ByteMap* toKoi8) noexcept {
  if (text.starts_with('\n')) text.remove_prefix(1);
  while (!text.empty()) {
    const std::size_t cr = text.find('\r');
    out = Put(PutRecodedPageText(out, text.substr(0, cr), toKoi8), kLineEnd);
    if (cr == std::string_view::npos) break;
    text.remove_prefix(cr + 1);
    if (text.starts_with('\n')) text.remove_prefix(1);
  }
  return out;
}

class WmlLines final : public PageFormat {
 public:
  // Still the WML format to --format: --wml-lines chooses this variant of it.
  std::string_view Name() const noexcept override { return "wml"; }
  std::string_view Extension() const noexcept override { return ".wml"; }
  TextKind Text() const noexcept override { return TextKind::Bytes; }
  void Build(PageBytes& page, const PageInfo& info, std::string_view text) const override {
    const std::string name = NameInWindows1251(info.book.name);
    // Every byte of text and name takes at most kLongestEscape bytes: a CR LF takes
    // kLineEnd, a quote kQuote.
    static_assert(kLineEnd.size() <= kLongestEscape && kQuote.size() <= kLongestEscape);
    const std::size_t most = kHead.size() + kTitle.size() + kAfterTitle.size() + kLineEnd.size() + 2 * kLink.size() +
                             kAfterPrevious.size() + kAfterNext.size() + kLinesTail.size() + 6 * kMaxNumberDigits + 2 +
                             (name.size() + text.size()) * kLongestEscape;
    char* const start = page.Room(most);
    char* end = Put(start, kHead);
    end = PutNumber(end, info.number);
    end = Put(end, kTitle);
    if (!name.empty()) {
      end = PutTitleName(end, name);
      *end++ = ' ';
    }
    end = PutNumber(end, info.number + 1);
    *end++ = '/';
    end = PutNumber(end, info.book.pages);
    end = Put(end, kAfterTitle);
    end = PutLines(end, text, info.book.toKoi8);
    if (info.number > 0) end = Put(PutNumber(Put(end, kLink), info.number - 1), kAfterPrevious);
    if (info.number + 1 < info.book.pages) end = Put(PutNumber(Put(end, kLink), info.number + 1), kAfterNext);
    end = Put(end, kLinesTail);
    page.SetSize(static_cast<std::size_t>(end - start));
  }
};

}  // namespace

std::size_t MaxPageSize(std::size_t textSize) noexcept {
  return kHead.size() + kAfterCardId.size() + kAfterText.size() + kTail.size() + 2 * kMaxNumberDigits +
         textSize * kLongestEscape;
}

std::size_t BuildPage(std::string_view text, int number, char* out, const ByteMap* toKoi8) noexcept {
  char* end = Put(out, kHead);
  end = PutNumber(end, number);
  end = Put(end, kAfterCardId);
  end = PutRecodedPageText(end, text, toKoi8);
  end = Put(end, kAfterText);
  end = PutNumber(end, number + 1);
  end = Put(end, kTail);
  return static_cast<std::size_t>(end - out);
}

void BuildPage(std::string_view text, int number, std::string& out, const ByteMap* toKoi8) {
  const std::size_t start = out.size();
  out.resize(start + MaxPageSize(text.size()));
  out.resize(start + BuildPage(text, number, out.data() + start, toKoi8));
}

const PageFormat& WmlFormat() noexcept {
  static const Wml kWml;
  return kWml;
}

const PageFormat& WmlLinesFormat() noexcept {
  static const WmlLines kWmlLines;
  return kWmlLines;
}

}  // namespace folian
