// The UTF-8 check and count for SSSE3: sixteen bytes a block.
#include "Implementations.h"

#if FOLIAN_X86
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

FOLIAN_TARGET_REGION("ssse3")
namespace folian::simd::ssse3 {
namespace {

struct Lanes {
  using Vec = __m128i;
  static Vec Load(const unsigned char* p) noexcept { return _mm_loadu_si128(reinterpret_cast<const Vec*>(p)); }
  static Vec Zero() noexcept { return _mm_setzero_si128(); }
  static Vec Set(int byte) noexcept { return _mm_set1_epi8(static_cast<char>(byte)); }
  static Vec Last(unsigned char byte) noexcept {  // the byte in the last lane, NUL in the others
    unsigned char lanes[sizeof(Vec)] = {};
    lanes[sizeof(Vec) - 1] = byte;
    return Load(lanes);
  }
  static Vec And(Vec a, Vec b) noexcept { return _mm_and_si128(a, b); }
  static Vec Or(Vec a, Vec b) noexcept { return _mm_or_si128(a, b); }
  static Vec Xor(Vec a, Vec b) noexcept { return _mm_xor_si128(a, b); }
  static Vec Sub(Vec a, Vec b) noexcept { return _mm_sub_epi8(a, b); }
  static Vec SubSaturated(Vec a, Vec b) noexcept { return _mm_subs_epu8(a, b); }
  static Vec Equal(Vec a, Vec b) noexcept { return _mm_cmpeq_epi8(a, b); }
  static Vec Continuation(Vec v) noexcept { return _mm_cmpgt_epi8(Set(-64), v); }  // 80-BF, as signed bytes
  static Vec High4(Vec v) noexcept { return _mm_srli_epi16(v, 4); }                // still to be masked
  static Vec Lookup(const std::array<unsigned char, 16>& table, Vec index) noexcept {
    return _mm_shuffle_epi8(Load(table.data()), index);
  }
  template <int k>
  static Vec Before(Vec v, Vec previous) noexcept {  // the bytes k places before those of v
    return _mm_alignr_epi8(v, previous, 16 - k);
  }
  static std::uint64_t Sum(Vec v) noexcept {
    const Vec eights = _mm_sad_epu8(v, Zero());  // the sums of each eight lanes
    std::uint64_t sums[2];
    std::memcpy(sums, &eights, sizeof sums);
    return sums[0] + sums[1];
  }
  static bool AllZero(Vec v) noexcept { return _mm_movemask_epi8(Equal(v, Zero())) == 0xFFFF; }
};

}  // namespace

#include "generic/Utf8Check.h"

}  // namespace folian::simd::ssse3
FOLIAN_UNTARGET_REGION
#endif
