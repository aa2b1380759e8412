// libFuzzer target over loading, paging, recoding and escaping: any bytes as a book.
// Every page must come out as the eleven lines of a deck whose text holds no bare "&",
// no "<", no lone "$" and no control byte but TAB, CR and LF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "BookText.h"
#include "PageWriter.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&#8226;", "&#182;", "&#167;"};

void CheckPageText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    Check(c >= 0x20 || c == '\t' || c == '\r' || c == '\n');
    Check(c != '<' && c != '>');
    if (c == '&') {
      bool known = false;
      for (std::string_view entity : kEntities) known = known || text.substr(i).starts_with(entity);
      Check(known);
    }
    if (c == '$') {
      Check(i + 1 < text.size() && text[i + 1] == '$');
      ++i;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small pages too, so that short inputs reach the page boundaries.
  const std::size_t pageLength = size > 0 && data[0] < 16 ? 1 + data[0] : folian::PageLength;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  folian::MemoryReader reader(bytes);
  folian::BookText book(reader);
  const std::string joined = folian::JoinLines(bytes);
  Check(joined.size() == book.Length());

  std::string chunk(pageLength, '\0'), page, rejoined;
  for (int number = 0;; ++number) {
    chunk.resize(book.Read(chunk.data(), pageLength));
    if (chunk.empty()) break;
    rejoined += chunk;
    page.clear();
    folian::BuildPage(chunk, number, page);
    const std::size_t from = page.find("<p>") + 3;
    const std::size_t to = page.rfind("<br/>\r\n<a href=\"text");
    Check(from != std::string::npos + 3 && to != std::string::npos && from <= to);
    CheckPageText(std::string_view(page).substr(from, to - from));
    Check(page.ends_with(".wml\">Next<br/>\r\n</a><br/>\r\n</p>\r\n</card></wml>\r\n"));
    chunk.resize(pageLength);
  }
  Check(rejoined == joined);
  return 0;
}
