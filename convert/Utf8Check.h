#pragma once
// Checks UTF-8 by the standard's rules and counts what a book's first pass needs of it,
// many bytes at a time: 32 with AVX2, 16 with SSSE3, whichever the processor has.
#include <cstddef>
#include <cstdint>

#include "ByteScan.h"

namespace folian::utf8 {

// What a run of whole UTF-8 characters holds: its characters are its bytes but the
// continuation bytes; its line ends join its lines.
struct RunCount {
  std::uint64_t continuations = 0;
  scan::LineEnds ends;
};

// Whether CheckAndCount can be used on this processor (it has SSSE3 at least).
bool CanCheckAndCount() noexcept;

// Checks and counts p[0..n), which starts where a character starts: whether it is
// well-formed UTF-8 whose last character ends at n. `before` is the byte before p[0]
// (it matters only as a CR before an LF). Only where CanCheckAndCount().
bool CheckAndCount(const unsigned char* p, std::size_t n, unsigned char before, RunCount& count) noexcept;

// Each way on its own, for the tests that hold the two to the same results: SSSE3 only
// where CanCheckAndCount(), AVX2 only where HasAvx2().
bool HasAvx2() noexcept;
namespace ssse3 {
bool CheckAndCount(const unsigned char* p, std::size_t n, unsigned char before, RunCount& count) noexcept;
}
namespace avx2 {
bool CheckAndCount(const unsigned char* p, std::size_t n, unsigned char before, RunCount& count) noexcept;
}

}  // namespace folian::utf8
