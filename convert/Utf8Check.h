#pragma once
// UTF-8 by the Unicode standard's rules: a character at a time, and checked and counted
// for a book's first pass many bytes at a time where the processor allows it (the
// kernels of simd/Kernels.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ByteScan.h"
#include "Utf8.h"  // IsContinuation

namespace folian {

// The length of the well-formed UTF-8 sequence at the start of `bytes` (1 to 4), or 0
// when it breaks the rules (overlong forms, surrogates, code points above U+10FFFF, a
// stray continuation byte) or is cut off by the end of `bytes`.
std::size_t WellFormedUtf8Length(std::string_view bytes) noexcept;

namespace utf8 {

// The bytes of a sequence that its lead byte announces: 2 for C0-DF, 3 for E0-EF, 4 beyond.
constexpr std::size_t AnnouncedLength(unsigned char lead) noexcept { return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Whether the `available` bytes at p are right so far for the sequence that p[0] leads:
// the second byte within the range that the lead allows (no overlong forms, surrogates
// or code points above U+10FFFF), the others continuation bytes. A lead byte that
// starts nothing is wrong. What is there of a cut sequence is checked too, so that an
// error is found at the same byte wherever the reads of a file end.
constexpr bool SequenceStartsWell(const unsigned char* p, std::size_t available) noexcept {
  const unsigned char lead = p[0];
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0xC2 || lead > 0xF4) return false;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (available >= 2 && (p[1] < low || p[1] > high)) return false;
  for (std::size_t i = 2; i < std::min(available, AnnouncedLength(lead)); ++i)
    if (!IsContinuation(p[i])) return false;
  return true;
}

// What a run of whole UTF-8 characters holds: its characters are its bytes but the
// continuation bytes; its line ends join its lines.
struct RunCount {
  std::uint64_t continuations = 0;
  scan::LineEnds ends;
};

// Checks and counts p[0..n), which starts where a character starts: whether it is
// well-formed UTF-8 whose last character ends at n. `before` is the byte before p[0]
// (it matters only as a CR before an LF). The counts take in every byte, also where the
// text breaks the rules.
bool CheckAndCount(const unsigned char* p, std::size_t n, unsigned char before, RunCount& count) noexcept;

}  // namespace utf8
}  // namespace folian
