// libFuzzer target over the FictionBook reader: any bytes as a FictionBook document.
// Telling one must not fail; reading one either fails with the program's own exception
// or gives well-formed UTF-8 text whose every line ends with CR LF, with no control byte
// but CR and LF, whose headings stand within it in order, and which a second pass gives
// again, byte for byte; the images it keeps are of a kind told by their first bytes, and
// read back as long as they were decoded. Its marks come in the order of the text, within it,
// each end ending the innermost mark open, of its kind, and none left open; laid out in
// pages of 97 bytes, every page closes each element it opens; and what it keeps of the
// description stays within its bounds, the annotation cut between characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Exceptions.h"
#include "FictionBookText.h"
#include "Marks.h"
#include "MemoryReader.h"
#include "Paragraphs.h"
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

std::vector<folian::Mark> CheckMarks(folian::FictionBookText& text, std::string_view joined) {
  std::vector<folian::Mark> marks;
  if (!text.RewindMarks()) return marks;
  std::string bytes, piece(11, '\0');
  while (const std::size_t n = text.ReadMarks(piece.data(), piece.size())) bytes.append(piece, 0, n);
  std::vector<folian::MarkKind> open;
  folian::Mark mark;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t size = folian::ReadMark(std::string_view(bytes).substr(at), mark);
    Check(size != 0);
    at += size;
    Check(mark.offset <= joined.size() && (marks.empty() || mark.offset >= marks.back().offset));
    if (mark.end) {
      Check(!open.empty() && open.back() == mark.kind);
      open.pop_back();
    } else if (!folian::IsPointMark(mark.kind)) {
      open.push_back(mark.kind);
    }
    marks.push_back(mark);
  }
  Check(open.empty());
  return marks;
}

// Whether every element that `markup` opens it closes, in order.
void CheckBalanced(std::string_view markup) {
  std::vector<std::string_view> open;
  for (std::size_t at = markup.find('<'); at != std::string_view::npos; at = markup.find('<', at + 1)) {
    const std::size_t end = markup.find('>', at);
    Check(end != std::string_view::npos);
    const std::string_view tag = markup.substr(at + 1, end - at - 1);
    if (tag.ends_with('/')) continue;
    const bool closing = tag.starts_with('/');
    const std::string_view name = tag.substr(closing, tag.find_first_of(" /", closing) - closing);
    if (!closing) {
      open.push_back(name);
      continue;
    }
    Check(!open.empty() && open.back() == name);
    open.pop_back();
  }
  Check(open.empty());
}

void CheckMarkup(std::string_view joined, const std::vector<folian::Mark>& marks) {
  folian::ParagraphStyle style;
  style.kind = folian::ParagraphKind::OnePerLine;
  folian::ParagraphWriter writer(style);
  std::size_t next = 0;
  for (std::size_t from = 0; from < joined.size();) {
    std::size_t to = std::min(joined.size(), from + 97);
    while (to < joined.size() && folian::utf8::IsContinuation(static_cast<unsigned char>(joined[to]))) ++to;
    const std::size_t first = next;
    while (next < marks.size() && (marks[next].offset < to || (marks[next].end && marks[next].offset == to))) ++next;
    std::string page;
    writer.AppendPage(page, joined.substr(from, to - from), {}, std::span(marks).subspan(first, next - first));
    CheckBalanced(page);
    from = to;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  folian::MemoryReader document(bytes);
  (void)folian::IsFictionBook(document);
  folian::FictionBookText text(document, "book.fb2", {.marks = true, .images = true});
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
  if (const std::unique_ptr<folian::BookImages> images = text.TakeImages()) {
    for (std::size_t i = 0; i < images->Images().size(); ++i) {
      std::string image;
      images->Copy(i, [&](std::string_view piece) { image += piece; });
      Check(folian::ImageKindOf(image) != folian::ImageKind::Unknown);
      Check(images->Images()[i].file.starts_with("img" + std::to_string(i + 1) + "."));
    }
  }
  CheckMarkup(first, CheckMarks(text, first));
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
