// The UTF-8 check and count for AVX2: thirty-two bytes a block, as two halves of sixteen
// whose byte shuffles look up each half's own copy of a table.
#include "Implementations.h"

#if FOLIAN_X86
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

FOLIAN_TARGET_REGION("avx2")
namespace folian::simd::avx2 {
namespace {

struct Lanes {
  using Vec = __m256i;
  static Vec Load(const unsigned char* p) noexcept { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p)); }
  static Vec Zero() noexcept { return _mm256_setzero_si256(); }
  static Vec Set(int byte) noexcept { return _mm256_set1_epi8(static_cast<char>(byte)); }
  static Vec Last(unsigned char byte) noexcept {
    unsigned char lanes[sizeof(Vec)] = {};
    lanes[sizeof(Vec) - 1] = byte;
    return Load(lanes);
  }
  static Vec And(Vec a, Vec b) noexcept { return _mm256_and_si256(a, b); }
  static Vec Or(Vec a, Vec b) noexcept { return _mm256_or_si256(a, b); }
  static Vec Xor(Vec a, Vec b) noexcept { return _mm256_xor_si256(a, b); }
  static Vec Sub(Vec a, Vec b) noexcept { return _mm256_sub_epi8(a, b); }
  static Vec SubSaturated(Vec a, Vec b) noexcept { return _mm256_subs_epu8(a, b); }
  static Vec Equal(Vec a, Vec b) noexcept { return _mm256_cmpeq_epi8(a, b); }
  static Vec Continuation(Vec v) noexcept { return _mm256_cmpgt_epi8(Set(-64), v); }
  static Vec High4(Vec v) noexcept { return _mm256_srli_epi16(v, 4); }
  static Vec Lookup(const std::array<unsigned char, 16>& table, Vec index) noexcept {
    return _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data()))), index);
  }
  template <int k>
  static Vec Before(Vec v, Vec previous) noexcept {  // the half before each half: the last's high, v's low
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(previous, v, 0x21), 16 - k);
  }
  static std::uint64_t Sum(Vec v) noexcept {
    const Vec eights = _mm256_sad_epu8(v, Zero());
    std::uint64_t sums[4];
    std::memcpy(sums, &eights, sizeof sums);
    return sums[0] + sums[1] + sums[2] + sums[3];
  }
  static bool AllZero(Vec v) noexcept { return _mm256_testz_si256(v, v) != 0; }
};

}  // namespace

#include "generic/Utf8Check.h"

}  // namespace folian::simd::avx2
FOLIAN_UNTARGET_REGION
#endif
