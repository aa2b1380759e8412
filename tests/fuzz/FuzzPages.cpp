// libFuzzer target over loading, UTF-8 decoding, paging, recoding and escaping: any
// bytes as a book, in Windows-1251 or in UTF-8 (read into the KOI8-R of WML pages).
// Every page must come out as the eleven lines of a deck whose text holds no bare "&",
// no "<", no lone "$" and no control byte but TAB, CR and LF; and so must the pages
// that keep the lines, whose every CR ends a "<br/>", and their title, the book's name
// (the input's first bytes), which holds no quote but "&quot;".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "BookText.h"
#include "Encodings.h"
#include "MemoryReader.h"
#include "PageFormat.h"
#include "Utf8Reader.h"
#include "PageWriter.h"
#include "WmlPage.h"
#include "TestFiles.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&#8226;", "&#182;", "&#167;"};

void CheckPageText(std::string_view text, bool attribute = false) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    Check(c >= 0x20 || c == '\t' || c == '\r' || c == '\n');
    Check(c != '<' && c != '>');
    if (c == '&') {
      bool known = false;
      for (std::string_view entity : kEntities) known = known || text.substr(i).starts_with(entity);
      known = known || (attribute && text.substr(i).starts_with("&quot;"));
      Check(known);
    }
    Check(!attribute || c != '"');
    if (c == '$') {
      Check(i + 1 < text.size() && text[i + 1] == '$');
      ++i;
    }
  }
}

// Where decoding the bytes as UTF-8 fails, read through in small pieces; UINT64_MAX
// where it does not.
std::uint64_t DecodingFailsAt(std::string_view bytes) {
  folian::MemoryReader raw(bytes);
  folian::UTF8Reader decoder(raw);
  char piece[7];
  try {
    while (decoder.Read(piece, sizeof piece) != 0) {
    }
  } catch (const folian::EMalformedUTF8& e) {
    return e.Offset();
  }
  return UINT64_MAX;
}

// The page that keeps the lines, of a book of `number` + 2 pages named `name`, whose
// text `toKoi8` brings to KOI8-R.
void CheckLinesPage(std::string_view name, int number, std::string_view text, const folian::ByteMap* toKoi8) {
  folian::BookInfo book{name, "", "", number + 2};
  book.toKoi8 = toKoi8;
  folian::PageBytes bytes;
  folian::WmlLinesFormat().Build(bytes, folian::PageInfo{number, book}, text);
  const std::string_view page = bytes.View();
  constexpr std::string_view kTitle = " title=\"", kAfterTitle = "\">\r\n<do ";
  const std::size_t title = page.find(kTitle), afterTitle = page.find(kAfterTitle);
  Check(title != std::string_view::npos && afterTitle != std::string_view::npos && title < afterTitle);
  CheckPageText(page.substr(title + kTitle.size(), afterTitle - title - kTitle.size()), true);
  const std::size_t from = page.find("<p>") + 3;
  const std::size_t to = page.find("<a href=\"text");  // a Next link, at least
  Check(from != std::string_view::npos + 3 && to != std::string_view::npos && from <= to);
  std::string lines(page.substr(from, to - from));
  for (std::size_t br = lines.find("<br/>\r\n"); br != std::string::npos; br = lines.find("<br/>\r\n", br))
    lines.erase(br, 5).erase(br, 1);  // the CR, which stands only after a <br/>
  Check(lines.find('\r') == std::string::npos);
  CheckPageText(lines);
  Check((page.find(">Previous</a>") != std::string_view::npos) == (number > 0));
  Check(page.ends_with(".wml\">Next</a><br/>\r\n</p>\r\n</card></wml>\r\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks small pages, so that short inputs reach the page boundaries,
  // and whether the book is read as UTF-8.
  const unsigned char mode = size > 0 ? data[0] : 0;
  const std::size_t pageLength = (mode & 0x7F) < 16 ? 1 + (mode & 0x7F) : folian::PageLength;
  const bool utf8 = (mode & 0x80) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  folian::MemoryReader raw(bytes);
  // A Windows-1251 book's text, or a UTF-8 book's read into the KOI8-R of WML pages.
  const folian::WmlText wml = folian::MakeWmlText(utf8 ? folian::Encoding::UTF8 : folian::Encoding::Windows1251, raw);
  folian::ByteReader* const decoder = wml.reader.get();
  // The first pass (which counts UTF-8 without decoding it where it can) fails where
  // decoding fails, and only then; after it the text is read without a failure.
  std::optional<folian::BookText> book;
  try {
    book.emplace(decoder ? *decoder : raw);
  } catch (const folian::EMalformedUTF8& e) {
    Check(utf8 && e.Offset() == DecodingFailsAt(bytes));
    return 0;
  }
  Check(!utf8 || DecodingFailsAt(bytes) == UINT64_MAX);
  std::string chunk(pageLength, '\0'), page, rejoined;
  for (int number = 0;; ++number) {
    chunk.resize(book->Read(chunk.data(), pageLength));
    if (chunk.empty()) break;
    rejoined += chunk;
    page.clear();
    folian::BuildPage(chunk, number, page, wml.toKoi8);
    const std::size_t from = page.find("<p>") + 3;
    const std::size_t to = page.rfind("<br/>\r\n<a href=\"text");
    Check(from != std::string::npos + 3 && to != std::string::npos && from <= to);
    CheckPageText(std::string_view(page).substr(from, to - from));
    Check(page.ends_with(".wml\">Next<br/>\r\n</a><br/>\r\n</p>\r\n</card></wml>\r\n"));
    CheckLinesPage(bytes.substr(0, 40), number, chunk, wml.toKoi8);
    chunk.resize(pageLength);
  }
  Check(rejoined.size() == book->Length());
  if (!utf8) Check(rejoined == folian::JoinLines(bytes));
  return 0;
}
