// UTF-8 to Windows-1251 for SSSE3: the sixteen-byte blocks of ASCII and the letters А-я
// that a Russian book is mostly made of decoded whole, the bytes that give a character
// gathered by one byte shuffle (PSHUFB).
#include "Implementations.h"

#if FOLIAN_X86
#include <tmmintrin.h>

#include <array>
#include <bit>
#include <cstring>

#include "ByteScan.h"

namespace folian::simd::ssse3 {
namespace {

// For each byte of keep bits: the lane numbers of its set bits in order, for the low
// and for the high half of a block, and how many there are.
struct CompressTable {
  std::array<std::array<unsigned char, 16>, 256> low{}, high{};
  std::array<unsigned char, 256> count{};
};

constexpr CompressTable MakeCompressTable() {
  CompressTable t;
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned n = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (bits & (1u << i)) {
        t.low[bits][n] = static_cast<unsigned char>(i);
        t.high[bits][n] = static_cast<unsigned char>(8 + i);
        ++n;
      }
    }
    t.count[bits] = static_cast<unsigned char>(n);
  }
  return t;
}
alignas(16) constexpr CompressTable kCompress = MakeCompressTable();

}  // namespace
}  // namespace folian::simd::ssse3

FOLIAN_TARGET_REGION("ssse3")
namespace folian::simd::ssse3 {
namespace {

using scan::Bytes16;

// The top bit of every lane (PMOVMSKB).
unsigned MoveMask(Bytes16 v) noexcept { return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v))); }

// Lane i of the result is lane `lanes[i]` of `v` (PSHUFB).
Bytes16 Shuffle(Bytes16 v, Bytes16 lanes) noexcept {
  return reinterpret_cast<Bytes16>(_mm_shuffle_epi8(reinterpret_cast<__m128i>(v), reinterpret_cast<__m128i>(lanes)));
}

// Which lanes of a block are what, and what each decodes to.
struct Block {
  Bytes16 values;  // the Windows-1251 byte of a character's first lane
  unsigned good;   // lanes of ASCII but NUL, and of letters
  unsigned lead;   // first lanes of letters; the lane after each is its second
};

// The block at p; reads p[0] to p[16]. A letter is D0 90-BF or D1 80-8F: a lead byte
// and a continuation byte (80-BF) that, with 40 added after D1, is a byte t from 90 to
// CF; the letter is Windows-1251 t + 30.
Block Classify(const unsigned char* p) noexcept {
  using Signed16 = signed char __attribute__((vector_size(16)));
  const Bytes16 v = scan::Load(p);
  const Bytes16 next = scan::Load(p + 1);
  const Bytes16 ascii = Bytes16(Signed16(v) > 0);
  const Bytes16 d0 = Bytes16(v == 0xD0);
  const Bytes16 d1 = Bytes16(v == 0xD1);
  const Bytes16 t = next + (d1 & 0x40);
  const Bytes16 continuation = Bytes16(Signed16(next) < -64);                         // 80-BF
  const Bytes16 lead = (d0 | d1) & continuation & Bytes16(Signed16(t - 0x10) < -64);  // t - 90 below 40
  const Bytes16 second = reinterpret_cast<Bytes16>(_mm_slli_si128(reinterpret_cast<__m128i>(lead), 1));
  Block b;
  b.values = (ascii & v) | (~ascii & (t + 0x30));
  b.lead = MoveMask(lead);
  b.good = MoveMask(ascii | lead | second);
  return b;
}

// Puts the kept lanes of `values` side by side at `o`; writes 16 bytes, returns the count.
std::size_t Compress(Bytes16 values, unsigned keep, unsigned char* o) noexcept {
  const unsigned low = keep & 0xFF, high = keep >> 8;
  const std::size_t lowCount = kCompress.count[low];
  const Bytes16 packedLow = Shuffle(values, scan::Load(kCompress.low[low].data()));
  const Bytes16 packedHigh = Shuffle(values, scan::Load(kCompress.high[high].data()));
  std::memcpy(o, &packedLow, 8);
  std::memcpy(o + lowCount, &packedHigh, 8);
  return lowCount + kCompress.count[high];
}

}  // namespace

// Block after block while at least 17 bytes and 16 places are left. A letter cut by a
// block's end is decoded with that block (its second byte is read as p[16]) and its
// second byte skipped with the next, so that every block starts 16 bytes after the last
// one, whatever it held.
bool DecodeLetters(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                   unsigned char* outEnd) noexcept {
  const unsigned char* p = in;
  unsigned char* o = out;
  unsigned letters = 0;
  unsigned carry = 0;  // 1 when lane 0 is the second byte of the last block's last letter
  while (end - p >= 17 && outEnd - o >= 16) {
    const Block b = Classify(p);
    const unsigned second = ((b.lead << 1) | carry) & 0xFFFF;
    const unsigned good = b.good | carry;
    if (good == 0xFFFF) {
      o += Compress(b.values, ~second & 0xFFFF, o);
      letters |= b.lead;
      carry = b.lead >> 15;
      p += 16;
      continue;
    }
    // The block up to its first lane of another kind (no letter is cut there: the
    // lane after a letter's first is its second, a good one); that character goes one
    // at a time.
    const unsigned lanes = static_cast<unsigned>(std::countr_zero(~good & 0xFFFF));
    const unsigned taken = (1u << lanes) - 1;
    o += Compress(b.values, ~second & taken, o);
    letters |= b.lead & taken;
    p += lanes;
    carry = 0;
    break;
  }
  p += carry;
  in = p;
  out = o;
  return letters != 0;
}

}  // namespace folian::simd::ssse3
FOLIAN_UNTARGET_REGION
#endif
