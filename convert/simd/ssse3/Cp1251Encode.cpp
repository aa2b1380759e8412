// Windows-1251 to UTF-8 for SSSE3: sixteen bytes of ASCII and the letters А-я at a time,
// each letter's two bytes made side by side with the ASCII bytes and the gaps closed by
// one byte shuffle (PSHUFB) a half.
#include "Implementations.h"

#if FOLIAN_X86
#include <tmmintrin.h>

#include <array>
#include <cstring>

#include "ByteScan.h"

namespace folian::simd::ssse3 {
namespace {

// For each byte of letter bits (one a lane of eight): the lanes of the sixteen made from
// them (each lane's first byte, and its second where it is a letter) in order, and how
// many there are.
struct PairTable {
  std::array<std::array<unsigned char, 16>, 256> lanes{};
  std::array<unsigned char, 256> count{};
};

constexpr PairTable MakePairTable() {
  PairTable t;
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned n = 0;
    for (unsigned i = 0; i < 8; ++i) {
      t.lanes[bits][n++] = static_cast<unsigned char>(2 * i);
      if (bits & (1u << i)) t.lanes[bits][n++] = static_cast<unsigned char>(2 * i + 1);
    }
    for (unsigned i = n; i < 16; ++i) t.lanes[bits][i] = 0x80;  // zero
    t.count[bits] = static_cast<unsigned char>(n);
  }
  return t;
}
alignas(16) constexpr PairTable kPairs = MakePairTable();

}  // namespace
}  // namespace folian::simd::ssse3

FOLIAN_TARGET_REGION("ssse3")
namespace folian::simd::ssse3 {

void EncodeLetters(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                   unsigned char* outEnd) noexcept {
  using scan::Bytes16;
  using Signed16 = signed char __attribute__((vector_size(16)));
  const unsigned char* p = in;
  unsigned char* o = out;
  while (end - p >= 16 && outEnd - o >= 32) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const Bytes16 b = reinterpret_cast<Bytes16>(v);
    const Bytes16 letter = Bytes16(Signed16(b) >= -64) & Bytes16(Signed16(b) < 0);  // C0-FF
    const Bytes16 ascii = Bytes16(Signed16(b) >= 0);
    const unsigned letters = static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(letter)));
    // A block with other characters (« » — … and the like) is taken up to the first of
    // them: all of it is made, and only that much kept.
    const unsigned others =
        ~(letters | static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(ascii)))) & 0xFFFF;
    const unsigned lanes = others != 0 ? static_cast<unsigned>(__builtin_ctz(others)) : 16;
    if (lanes == 0) break;
    // А-п (C0-EF) are D0 and the byte less 30; р-я (F0-FF) D1 and the byte less 70.
    const Bytes16 high = Bytes16(b >= 0xF0) & letter;
    const Bytes16 first = (ascii & b) | (letter & (0xD0 - high));  // high lanes are FF: D0 + 1
    const Bytes16 second = b - 0x30 - (high & 0x40);
    const __m128i low = _mm_unpacklo_epi8(reinterpret_cast<__m128i>(first), reinterpret_cast<__m128i>(second));
    const __m128i top = _mm_unpackhi_epi8(reinterpret_cast<__m128i>(first), reinterpret_cast<__m128i>(second));
    const unsigned lowBits = letters & 0xFF, highBits = letters >> 8;
    const __m128i packedLow =
        _mm_shuffle_epi8(low, _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs.lanes[lowBits].data())));
    const __m128i packedHigh =
        _mm_shuffle_epi8(top, _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs.lanes[highBits].data())));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), packedLow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + kPairs.count[lowBits]), packedHigh);
    if (lanes < 16) {
      // Each letter before that lane made two bytes (a byte's pair count is 8 and its letters).
      const unsigned before = letters & ((1u << lanes) - 1);
      o += lanes + kPairs.count[before & 0xFF] + kPairs.count[before >> 8] - 16u;
      p += lanes;
      break;
    }
    o += kPairs.count[lowBits] + kPairs.count[highBits];
    p += 16;
  }
  in = p;
  out = o;
}

}  // namespace folian::simd::ssse3
FOLIAN_UNTARGET_REGION
#endif
