// In-memory speeds of the UTF-8 kernels over a UTF-8 book, each way against the portable
// one, on the book's first 4 MiB and on the whole book: decode_speed BOOK. The kernels:
// decoding to Windows-1251 (the whole decoder, with each way of decoding the letters),
// the first pass that checks and counts the characters without decoding them (on one
// thread), and the two-byte block scan that the XHTML pages' UTF-8 check uses.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BookText.h"
#include "MemoryReader.h"
#include "Utf8Reader.h"
#include "Kernels.h"
#include "Speed.h"
#include "Utf8Blocks.h"
#include "Utf8Check.h"

namespace {

using namespace folian;

std::uint64_t sink = 0;

// The ways of one kernel of the dispatcher, each way once (a set may reuse another's).
template <typename Member, typename Work>
std::vector<bench::Way> EachWay(Member member, Work work) {
  std::vector<bench::Way> ways;
  std::vector<const void*> seen;
  for (const simd::Kernels* kernels : simd::Available()) {
    const auto* function = reinterpret_cast<const void*>(kernels->*member);
    if (std::find(seen.begin(), seen.end(), function) != seen.end()) continue;
    seen.push_back(function);
    ways.push_back({std::string(kernels->name), [kernels, work](std::string_view text) {
                      simd::UseKernels(*kernels);
                      work(text);
                    }});
  }
  return ways;
}

// Walks UTF-8 as the XHTML pages' check does: a character at a time, or sixteen bytes
// at a time where a block holds only ASCII and two-byte characters.
std::size_t Walk(std::string_view text, bool blocks) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (blocks && i > 0 && i + scan::kWidth <= n) {
      if (const std::size_t block = scan::TwoByteBlock(p + i, [](scan::Bytes16 v) { return v == 0; })) {
        i += block;
        continue;
      }
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    if (utf8::StartsTwoByteCharacter(p + i, n - i)) {
      i += 2;
      continue;
    }
    const std::size_t length = WellFormedUtf8Length(text.substr(i));
    if (length == 0) break;
    i += length;
  }
  return i;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decode_speed BOOK\n");
    return 2;
  }
  const std::string book = bench::ReadFile(argv[1]);
  std::size_t cut = std::min(book.size(), bench::kSmallText);  // at a character's start
  while (cut > 0 && cut < book.size() && utf8::IsContinuation(static_cast<unsigned char>(book[cut]))) --cut;
  const std::string_view whole(book), small = whole.substr(0, cut);

  bench::PrintLoad("before");
  bench::PrintHeading("UTF-8 kernels in memory", small, whole);
  std::string out(256 * 1024, '\0');
  bench::Compare("UTF-8 decoding",
                 EachWay(&simd::Kernels::decodeLetters,
                         [&out](std::string_view text) {
                           MemoryReader bytes(text);
                           UTF8Reader reader(bytes);
                           while (const std::size_t n = reader.Read(out.data(), out.size())) sink += n;
                         }),
                 small, whole);
  bench::Compare("UTF-8 first pass",
                 EachWay(&simd::Kernels::checkAndCount,
                         [](std::string_view text) {
                           MemoryReader bytes(text);
                           UTF8Reader reader(bytes);
                           sink += BookText(reader, UINT64_MAX).Length();
                         }),
                 small, whole);
  simd::UseKernels(*simd::Available().back());
  bench::Compare("UTF-8 two-byte blocks",
                 {{"portable (bytes)", [](std::string_view text) { sink += Walk(text, false); }},
                  {"GCC vectors", [](std::string_view text) { sink += Walk(text, true); }}},
                 small, whole);
  bench::PrintLoad("after");
  return sink == 0;
}
