#pragma once
// UTF-8 sixteen bytes at a time, for the hot loops of the XHTML pages: a block of ASCII
// and whole two-byte characters (Cyrillic among them) passes at once; anything else is
// left to a path that takes one character at a time and checks every rule.
#include <cstddef>

#include "ByteScan.h"

namespace folian::scan {

// How many of the sixteen bytes at p pass: 16, or 15 when the last one starts a
// character; 0 when the block holds a byte that `stop` marks (a comparison over the
// block), a longer or malformed sequence, or a continuation byte out of place. Reads
// p[-1] too, which must end a character.
template <typename Stop>
FOLIAN_VECTOR_INLINE std::size_t TwoByteBlock(const unsigned char* p, Stop stop) noexcept {
  const Bytes16 v = Load(p);
  const Bytes16 before = Load(p - 1);
  const Mask16 followsLead = (before >= 0xC2) & (before <= 0xDF);
  const Mask16 continuation = (v & 0xC0) == 0x80;
  if (Any(stop(v) | (v >= 0xE0) | (v == 0xC0) | (v == 0xC1) | (continuation != followsLead))) return 0;
  return p[kWidth - 1] >= 0xC2 ? kWidth - 1 : kWidth;
}

}  // namespace folian::scan
