// In-memory speeds of the Windows-1251 kernels over a Windows-1251 book, on its first
// 4 MiB and on the whole book: recode_speed BOOK. WinToKOI in place and as the copying
// function called page by page; then the page text (recoded and escaped, page by page)
// and the first pass's and the joined lines' scans, each with its block scan on the
// compiler's vector types against a portable loop that takes a byte at a time.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ByteScan.h"
#include "PageText.h"
#include "Russiancodetables.h"
#include "Speed.h"

namespace {

using namespace folian;

constexpr std::size_t kPage = 9216;
std::uint64_t sink = 0;

bool IsStop(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The scans a byte at a time, for the portable way to compare the vector scans with.
std::size_t FindLineStopBytes(const char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && !IsStop(p[i])) ++i;
  return i;
}

std::size_t CrLfRunBytes(const char* p, std::size_t n) {
  std::size_t i = 1;
  while (i < n && p[i] != '\0' && (p[i] == '\n') == (p[i - 1] == '\r')) ++i;
  return p[i - 1] == '\r' ? i - 1 : i;
}

void CountLineEndsBytes(const unsigned char* p, std::size_t n, unsigned char before, scan::LineEnds& count) {
  for (std::size_t i = 0; i < n; ++i) {
    count.crs += p[i] == '\r';
    count.lfs += p[i] == '\n';
    count.pairs += p[i] == '\n' && (i > 0 ? p[i - 1] : before) == '\r';
  }
}

// Walks the text line by line as the joined text is made (BookText): lines that end in
// CR LF taken whole, then the text up to the next line end; nothing copied.
template <bool kVectors>
std::size_t JoinLines(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t stops = 0;
  while (p < end) {
    const auto room = static_cast<std::size_t>(end - p);
    std::size_t take = 0;
    if (!IsStop(*p)) take = kVectors ? scan::CrLfRun(p, room) : CrLfRunBytes(p, room);
    take += kVectors ? scan::FindLineStop(p + take, room - take) : FindLineStopBytes(p + take, room - take);
    p += take;
    if (p == end) break;
    p += *p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
    ++stops;
  }
  return stops;
}

// The page text without the escape scan: recoded, then a byte at a time.
char* PutPageTextBytes(char* out, std::string_view text) noexcept {
  unsigned char recoded[4096];
  for (std::size_t from = 0; from < text.size(); from += sizeof recoded) {
    const std::size_t n = std::min(sizeof recoded, text.size() - from);
    Recode(kWinToKOI, text.data() + from, reinterpret_cast<char*>(recoded), n);
    for (std::size_t i = 0; i < n; ++i) out = PutPageByte(out, recoded[i]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: recode_speed BOOK\n");
    return 2;
  }
  const std::string text = bench::ReadFile(argv[1]);
  const std::string_view whole(text), small = whole.substr(0, std::min(whole.size(), bench::kSmallText));

  bench::PrintLoad("before");
  bench::PrintHeading("Windows-1251 kernels in memory", small, whole);
  std::string scratch = text;  // recoded again and again: the speed does not depend on the bytes
  bench::Compare("WinToKOI in place",
                 {{"", [&scratch](std::string_view t) { RecodeInPlace(kWinToKOI, scratch.data(), t.size()); }}}, small,
                 whole);
  bench::Compare("WinToKOI per 9216-byte page",
                 {{"",
                   [](std::string_view t) {
                     for (std::size_t at = 0; at < t.size(); at += kPage)
                       sink += WinToKOI(std::string(t.substr(at, kPage))).size();
                   }}},
                 small, whole);

  std::string page(kPage * kLongestEscape, '\0');
  auto perPage = [&page](auto put) {
    return [&page, put](std::string_view t) {
      for (std::size_t at = 0; at < t.size(); at += kPage)
        sink += static_cast<std::size_t>(put(page.data(), t.substr(at, kPage)) - page.data());
    };
  };
  bench::Compare("page text",
                 {{"portable (bytes)", perPage(&PutPageTextBytes)}, {"GCC vectors", perPage(&PutPageText)}}, small,
                 whole);
  bench::Compare("line ends counted",
                 {{"portable (bytes)",
                   [](std::string_view t) {
                     scan::LineEnds ends;
                     CountLineEndsBytes(reinterpret_cast<const unsigned char*>(t.data()), t.size(), '\n', ends);
                     sink += ends.crs + ends.lfs + ends.pairs;
                   }},
                  {"GCC vectors",
                   [](std::string_view t) {
                     scan::LineEnds ends;
                     scan::CountLineEnds(reinterpret_cast<const unsigned char*>(t.data()), t.size(), '\n', ends);
                     sink += ends.crs + ends.lfs + ends.pairs;
                   }}},
                 small, whole);
  bench::Compare("lines joined",
                 {{"portable (bytes)", [](std::string_view t) { sink += JoinLines<false>(t); }},
                  {"GCC vectors", [](std::string_view t) { sink += JoinLines<true>(t); }}},
                 small, whole);
  bench::PrintLoad("after");
  return sink == 0;
}
