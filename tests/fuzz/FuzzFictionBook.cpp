// libFuzzer target over the FictionBook reader: any bytes as a FictionBook document.
// Telling one must not fail; reading one either fails with the program's own exception
// or gives well-formed UTF-8 text whose every line ends with CR LF, with no control byte
// but CR and LF, whose headings stand within it in order, and which a second pass gives
// again, byte for byte; and what it keeps of the description stays within its bounds, the
// annotation cut between characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Exceptions.h"
#include "FictionBookText.h"
#include "MemoryReader.h"
#include "Utf8.h"
#include "XhtmlPage.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string ReadThrough(folian::FictionBookText& text) {
  std::string all;
  char piece[13];
  while (const std::size_t n = text.Read(piece, sizeof piece)) all.append(piece, n);
  return all;
}

void CheckText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    Check(c >= 0x20 || c == '\r' || c == '\n');
    if (c == '\r') Check(i + 1 < text.size() && text[i + 1] == '\n');
    if (c == '\n') Check(i > 0 && text[i - 1] == '\r');
    const std::size_t n = folian::utf8::CharacterLength(c);
    Check(n >= 1 && i + n <= text.size());
    for (std::size_t k = 1; k < n; ++k) Check(folian::utf8::IsContinuation(static_cast<unsigned char>(text[i + k])));
    i += n;
  }
  Check(text.empty() || text.ends_with("\r\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  folian::MemoryReader document(bytes);
  (void)folian::IsFictionBook(document);
  folian::FictionBookText text(document, "book.fb2");
  std::string first;
  try {
    first = ReadThrough(text);
  } catch (const folian::Exception&) {
    return 0;
  }
  CheckText(first);
  std::uint64_t last = 0;
  for (const folian::Heading& heading : text.Headings()) {
    Check(heading.offset >= last && heading.offset + heading.size <= first.size());
    last = heading.offset;
  }
  const folian::FictionBookFacts& facts = text.Facts();
  Check(facts.annotation.size() <= folian::kMostAnnotationBytes);
  std::string annotation;  // its lines as the text's, each ended by CR LF
  for (const char c : facts.annotation) annotation += c == '\n' ? std::string("\r\n") : std::string(1, c);
  CheckText(annotation.empty() ? annotation : annotation + "\r\n");
  Check(facts.genres.size() <= folian::kMostNames && facts.translators.size() <= folian::kMostNames &&
        facts.authors.size() <= folian::kMostNames);
  for (const char c : facts.seriesNumber) Check(c >= '0' && c <= '9');
  for (const std::string_view field : {facts.title, facts.series, facts.id})
    Check(field.size() <= folian::kMostFieldBytes && folian::WholeWellFormedUtf8(field));
  text.Rewind();
  Check(ReadThrough(text) == first);
  return 0;
}
