#pragma once
// Scans over book bytes sixteen at a time, for the hot loops of the conversion. Built
// on the compiler's portable vector types, so the same code serves every target (SSE2's
// byte mask is taken where the target's baseline has it).
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace folian::scan {

using Bytes16 = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kWidth = 16;

// For every function here that takes or gives a vector: always inlined, never called.
// Where the baseline has no SSE (i686), a vector goes through memory in a call from
// baseline code but in a register in a call from a kernel built for SSSE3 or AVX2;
// the linker keeps one copy of an inline function for both, so a call would cross the
// two conventions.
#define FOLIAN_VECTOR_INLINE inline __attribute__((always_inline))

FOLIAN_VECTOR_INLINE Bytes16 Load(const void* p) noexcept {
  Bytes16 v;
  std::memcpy(&v, p, kWidth);
  return v;
}

// Whether any lane of a comparison result is set.
using Mask16 = signed char __attribute__((vector_size(16)));  // what a comparison gives
FOLIAN_VECTOR_INLINE bool Any(Mask16 mask) noexcept {
  std::uint64_t halves[2];
  std::memcpy(halves, &mask, kWidth);
  return (halves[0] | halves[1]) != 0;
}

// Position of the first CR, LF or NUL in p[0..n), or n.
inline std::size_t FindLineStop(const char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + kWidth <= n; i += kWidth) {
    const Bytes16 v = Load(p + i);
    if (Any((v == '\r') | (v == '\n') | (v == 0))) break;
  }
  for (; i < n; ++i)
    if (p[i] == '\r' || p[i] == '\n' || p[i] == '\0') return i;
  return n;
}

// Position of the first CR or LF in p[0..n), or n.
inline std::size_t FindCrOrLf(const char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + kWidth <= n; i += kWidth) {
    const Bytes16 v = Load(p + i);
    if (Any((v == '\r') | (v == '\n'))) break;
  }
  for (; i < n; ++i)
    if (p[i] == '\r' || p[i] == '\n') return i;
  return n;
}

// How many bytes from p[0] joining lines leaves as they are: up to the first NUL, lone
// CR or lone LF, every line end before it a CR LF pair within the n bytes. p[0] must be
// neither CR, LF nor NUL. Looks sixteen bytes at a time; the last few, fewer than
// sixteen, are left to the caller.
inline std::size_t CrLfRun(const char* p, std::size_t n) noexcept {
  std::size_t i = 1;
  for (; i + kWidth <= n; i += kWidth) {
    const Bytes16 v = Load(p + i);
    const Bytes16 before = Load(p + i - 1);
    if (Any(((v == '\n') != (before == '\r')) | (v == 0))) break;
  }
  return p[i - 1] == '\r' ? i - 1 : i;  // a CR whose LF was not looked at stays
}

// Whether any of sixteen KOI8-R bytes needs an escape in a page: a control byte other
// than TAB, LF and CR (which pass as they are), "&", "$", "<" or ">".
FOLIAN_VECTOR_INLINE bool MayNeedEscape(Bytes16 v) noexcept {
  const Mask16 control = (v < 0x20) & (v != '\t') & (v != '\n') & (v != '\r');
  return Any(control | (v == '&') | (v == '$') | (v == '<') | (v == '>'));
}

// How many bytes of p[0..n) are `byte`: sixteen at a time, in lane counters folded into
// the total before they can reach 256.
inline std::uint64_t CountByte(const char* text, std::size_t n, unsigned char byte) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (i + kWidth <= n) {
    Bytes16 lanes{};
    for (int round = 0; round < 255 && i + kWidth <= n; ++round, i += kWidth) lanes -= Bytes16(Load(p + i) == byte);
    for (std::size_t lane = 0; lane < kWidth; ++lane) total += lanes[lane];
  }
  for (; i < n; ++i) total += p[i] == byte;
  return total;
}

// The sum of the sixteen lanes of `lanes`, each a count, the whole below 256.
FOLIAN_VECTOR_INLINE std::size_t SumOfLanes(Bytes16 lanes) noexcept {
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, kWidth);
  return static_cast<std::size_t>(((halves[0] + halves[1]) * 0x0101010101010101) >> 56);
}

// Characters (code points) of UTF-8 text in p[0..n): its bytes that are not continuation
// bytes (10xxxxxx), sixteen at a time.
inline std::size_t CountUtf8Characters(const char* text, std::size_t n) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t continuations = 0, i = 0;
  while (i + kWidth <= n) {
    Bytes16 lanes{};  // at most 15 blocks, so that the sum of the lanes stays below 256
    for (int round = 0; round < 15 && i + kWidth <= n; ++round, i += kWidth)
      lanes -= Bytes16((Load(p + i) & 0xC0) == 0x80);
    continuations += SumOfLanes(lanes);
  }
  for (; i < n; ++i) continuations += (p[i] & 0xC0) == 0x80;
  return n - continuations;
}

// The first lane of a comparison result that is set; it must have one.
FOLIAN_VECTOR_INLINE std::size_t FirstSet(Mask16 mask) noexcept {
  std::uint64_t halves[2];
  std::memcpy(halves, &mask, kWidth);
  return halves[0] != 0 ? static_cast<std::size_t>(__builtin_ctzll(halves[0])) / 8
                        : 8 + static_cast<std::size_t>(__builtin_ctzll(halves[1])) / 8;
}

// A bit for each lane of a comparison result that is set, the first lane lowest.
FOLIAN_VECTOR_INLINE unsigned Bits(Mask16 mask) noexcept {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(mask)));
#else
  // Each lane keeps a bit of its own; the sum of a half's bytes is then their union.
  constexpr Bytes16 kBit = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const Bytes16 bits = Bytes16(mask) & kBit;
  std::uint64_t halves[2];
  std::memcpy(halves, &bits, kWidth);
  return static_cast<unsigned>((halves[0] * 0x0101010101010101) >> 56) |
         static_cast<unsigned>((halves[1] * 0x0101010101010101) >> 56) << 8;
#endif
}

// The LF bytes of p[0..n), found in order: a 64-byte block is looked at once and its LFs
// kept as bits, so that a text of short lines costs no call for each line.
class LineFeeds {
 public:
  LineFeeds(const char* text, std::size_t n) noexcept : p_(reinterpret_cast<const unsigned char*>(text)), n_(n) {
    Look(0);
  }
  // The first LF at or after `from` (at most n, and never less than the `from` before),
  // or n.
  std::size_t Next(std::size_t from) noexcept {
    if (from - block_ >= kBlock) Look(from - from % kBlock);
    for (std::uint64_t left = bits_ & (~std::uint64_t{0} << (from - block_));; left = bits_) {
      if (left != 0) return block_ + static_cast<std::size_t>(__builtin_ctzll(left));
      if (n_ - block_ <= kBlock) return n_;
      Look(block_ + kBlock);
    }
  }

 private:
  static constexpr std::size_t kBlock = 64;
  void Look(std::size_t at) noexcept {
    block_ = at;
    bits_ = 0;
    if (n_ - at >= kBlock) {
      for (std::size_t i = 0; i < kBlock; i += kWidth) bits_ |= std::uint64_t{Bits(Load(p_ + at + i) == '\n')} << i;
    } else {
      for (std::size_t i = at; i < n_; ++i) bits_ |= std::uint64_t{p_[i] == '\n'} << (i - at);
    }
  }

  const unsigned char* p_;
  std::size_t n_, block_ = 0;
  std::uint64_t bits_ = 0;
};

// What the paragraph writer needs of a line of UTF-8 text, in one look at its bytes:
// where it ends (its CR, or the end of the text), its characters (the bytes that are not
// continuation bytes), and whether it is plain: none of its bytes needs a look when it is
// escaped (an ASCII control, "&", "<", ">", or 0xEF, the lead byte of U+FFFE and U+FFFF).
struct LineFacts {
  std::size_t end = 0, characters = 0;
  bool plain = true;
};
inline LineFacts ScanLine(const char* text, std::size_t n) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  constexpr Bytes16 kLane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::size_t i = 0, continuations = 0;
  Mask16 special{};
  Bytes16 lanes{};  // continuation bytes, folded every 15 blocks so that their sum stays below 256
  for (int round = 0; i + kWidth <= n; i += kWidth) {
    const Bytes16 v = Load(p + i);
    const Mask16 stop = (v < 0x20) | (v == '&') | (v == '<') | (v == '>') | (v == 0xEF);
    const Mask16 continuation = (v & 0xC0) == 0x80;
    const Mask16 cr = v == '\r';
    if (Any(cr)) {
      const std::size_t at = FirstSet(cr);
      const Mask16 before = kLane < static_cast<unsigned char>(at);
      lanes -= Bytes16(continuation & before);
      return {i + at, i + at - continuations - SumOfLanes(lanes), !Any(special | (stop & before))};
    }
    special |= stop;
    lanes -= Bytes16(continuation);
    if (++round == 15) {
      continuations += SumOfLanes(lanes);
      lanes = Bytes16{};
      round = 0;
    }
  }
  continuations += SumOfLanes(lanes);
  bool plain = !Any(special);
  for (; i < n && p[i] != '\r'; ++i) {
    const unsigned char b = p[i];
    continuations += (b & 0xC0) == 0x80;
    plain = plain && b >= 0x20 && b != '&' && b != '<' && b != '>' && b != 0xEF;
  }
  return {i, i - continuations, plain};
}

// Words of p[0..n) as the heading pass counts them: its blanks (' ') and line ends
// ('\n'), sixteen bytes at a time, in lane counters folded into the total before they
// can reach 256.
inline std::uint64_t CountWordEnds(const char* text, std::size_t n) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (i + kWidth <= n) {
    Bytes16 lanes{};
    for (int round = 0; round < 255 && i + kWidth <= n; ++round, i += kWidth) {
      const Bytes16 v = Load(p + i);
      lanes -= Bytes16((v == ' ') | (v == '\n'));
    }
    for (std::size_t lane = 0; lane < kWidth; ++lane) total += lanes[lane];
  }
  for (; i < n; ++i) total += p[i] == ' ' || p[i] == '\n';
  return total;
}

// Line ends in p[0..n): how many CR and LF bytes, and how many LF right after a CR.
// `before` is the byte before p[0].
struct LineEnds {
  std::uint64_t crs = 0, lfs = 0, pairs = 0;  // a book may pass 4 GiB where size_t is 32 bits
};
inline void CountLineEnds(const unsigned char* p, std::size_t n, unsigned char before, LineEnds& count) noexcept {
  if (n == 0) return;
  count.crs += p[0] == '\r';
  count.lfs += p[0] == '\n';
  count.pairs += p[0] == '\n' && before == '\r';
  std::size_t i = 1;
  while (i + kWidth <= n) {
    // Lane counters, folded into the totals before they can reach 256.
    Bytes16 crs{}, lfs{}, pairs{};
    for (int round = 0; round < 255 && i + kWidth <= n; ++round, i += kWidth) {
      const Bytes16 v = Load(p + i);
      const Bytes16 isLf = Bytes16(v == '\n');
      crs -= Bytes16(v == '\r');
      lfs -= isLf;
      pairs -= isLf & Bytes16(Load(p + i - 1) == '\r');
    }
    for (std::size_t lane = 0; lane < kWidth; ++lane) {
      count.crs += crs[lane];
      count.lfs += lfs[lane];
      count.pairs += pairs[lane];
    }
  }
  for (; i < n; ++i) {
    count.crs += p[i] == '\r';
    count.lfs += p[i] == '\n';
    count.pairs += p[i] == '\n' && p[i - 1] == '\r';
  }
}

// What a book's first pass finds in some of its text: the bytes before the first NUL,
// the line ends among them, the first and the last of them, and whether a NUL ended
// the text. `first` and `last` join the counts of parts read apart.
struct TextTally {
  std::uint64_t bytes = 0;
  LineEnds ends;
  unsigned char first = 0, last = '\n';
  bool ended = false;
  bool multiByte = false;  // a decoder met a character of more than one byte of its source
};

}  // namespace folian::scan
