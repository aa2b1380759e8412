// The UTF-8 check and count for any processor: sixteen bytes at a time where a block
// holds only ASCII and whole two-byte characters (the portable block scan), else a
// character at a time; the line ends and the continuation bytes counted on their own.
#include <cstdint>

#include "ByteScan.h"
#include "Implementations.h"
#include "Utf8Blocks.h"

namespace folian::simd::portable {

bool CheckAndCount(const unsigned char* p, std::size_t n, unsigned char before, utf8::RunCount& count) noexcept {
  scan::CountLineEnds(p, n, before, count.ends);
  std::uint64_t continuations = 0;
  for (std::size_t i = 0; i < n; ++i) continuations += utf8::IsContinuation(p[i]);
  count.continuations += continuations;

  std::size_t i = 0;
  while (i < n) {
    if (i > 0 && i + scan::kWidth <= n) {  // p[i - 1] ends a character
      if (const std::size_t block = scan::TwoByteBlock(p + i, [](scan::Bytes16) { return scan::Mask16{}; })) {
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
    const std::size_t length = utf8::AnnouncedLength(p[i]);
    if (!utf8::SequenceStartsWell(p + i, n - i) || length > n - i) return false;
    i += length;
  }
  return true;
}

}  // namespace folian::simd::portable
