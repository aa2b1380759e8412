#pragma once
// The kernels of the conversion's hot loops, each in a portable way (portable/) and in
// ways for instruction sets (ssse3/, avx2/), and the one choice among them: the best
// set that the processor has, found once, when a kernel is first wanted. Every way of a
// kernel gives the same results; the tests hold each to the portable one.
#include <cstddef>
#include <span>
#include <string_view>

#include "Utf8Check.h"

namespace folian::simd {

struct Kernels {
  std::string_view name;  // "portable", "SSSE3", "AVX2"

  // Checks and counts p[0..n), as utf8::CheckAndCount.
  bool (*checkAndCount)(const unsigned char* p, std::size_t n, unsigned char before, utf8::RunCount& count) noexcept;

  // Decodes UTF-8 from `in` to Windows-1251 at `out` while it is ASCII but NUL or the
  // letters А-я (D0 90-BF, D1 80-8F), and moves both on; stops before the first other
  // character, or sooner near either end (a way that takes blocks stops when less
  // than a block is left), leaving the rest to a decoder that checks every rule.
  // Returns whether it decoded a letter.
  bool (*decodeLetters)(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                        unsigned char* outEnd) noexcept;

  // The other way: encodes Windows-1251 from `in` to UTF-8 at `out` while it is ASCII or
  // the letters А-я (C0-FF), and moves both on; stops before the first other byte, or
  // sooner (a way that takes blocks stops when less than a block is left or there is
  // room for less than two blocks of letters; the portable one when there is room for
  // less than one letter), leaving the rest to the caller.
  void (*encodeLetters)(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                        unsigned char* outEnd) noexcept;
};

// The kernels in use: the best of Available(), unless UseKernels chose others.
const Kernels& Active() noexcept;

// The portable kernels first, then those of each instruction set that this processor
// has, the best last.
std::span<const Kernels* const> Available() noexcept;

// Puts `kernels` (one of Available()) in use, for the tests and the benchmark, which
// try each; not while a conversion runs.
void UseKernels(const Kernels& kernels) noexcept;

}  // namespace folian::simd
