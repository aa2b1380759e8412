#pragma once
// UTF-8 by the Unicode standard's rules: a character at a time, and checked and counted
// for a book's first pass many bytes at a time where the processor allows it (the
// kernels of simd/Kernels.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ByteScan.h"
#include "Utf8.h"  // IsContinuation, AnnouncedLength, SequenceStartsWell

namespace folian {

// The length of the well-formed UTF-8 sequence at the start of `bytes` (1 to 4), or 0
// when it breaks the rules (overlong forms, surrogates, code points above U+10FFFF, a
// stray continuation byte) or is cut off by the end of `bytes`.
std::size_t WellFormedUtf8Length(std::string_view bytes) noexcept;

namespace utf8 {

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
