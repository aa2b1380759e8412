#include "Utf8Check.h"

#include <array>
#include <cstring>

namespace folian {

std::size_t WellFormedUtf8Length(std::string_view bytes) noexcept {
  if (bytes.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (p[0] < 0x80) return 1;
  if (!utf8::SequenceStartsWell(p, bytes.size())) return 0;
  const std::size_t length = utf8::AnnouncedLength(p[0]);
  return length <= bytes.size() ? length : 0;
}

}  // namespace folian

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace folian::utf8 {
namespace {

// The faults that a byte and the byte before it can show (see Utf8CheckKernel.inc).
constexpr unsigned char kTooShort = 1 << 0;          // a lead byte not followed by a continuation
constexpr unsigned char kTooLong = 1 << 1;           // ASCII followed by a continuation
constexpr unsigned char kOverlong3 = 1 << 2;         // E0 80-9F
constexpr unsigned char kTooLarge = 1 << 3;          // F4 90-BF, F5-FF 90-BF
constexpr unsigned char kSurrogate = 1 << 4;         // ED A0-BF
constexpr unsigned char kOverlong2 = 1 << 5;         // C0-C1 80-BF
constexpr unsigned char kTooLarge1000 = 1 << 6;      // F5-FF 80-8F
constexpr unsigned char kOverlong4 = 1 << 6;         // F0 80-8F
constexpr unsigned char kTwoContinuations = 1 << 7;  // 80-BF 80-BF
constexpr unsigned char kCarry = kTooShort | kTooLong | kTwoContinuations;  // whatever the low bits

using Table = std::array<unsigned char, 16>;

// By the earlier byte's high four bits.
constexpr Table kEarlierHigh = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,  // 0-7: ASCII
    kTwoContinuations,
    kTwoContinuations,
    kTwoContinuations,
    kTwoContinuations,                                   // 8-B: continuation
    kTooShort | kOverlong2,                              // C
    kTooShort,                                           // D
    kTooShort | kOverlong3 | kSurrogate,                 // E
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,  // F
};
// By the earlier byte's low four bits.
constexpr Table kEarlierLow = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,  // 0: C0 E0 F0
    kCarry | kOverlong2,                            // 1: C1
    kCarry,
    kCarry,              // 2-3
    kCarry | kTooLarge,  // 4: F4
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,  // 5-6
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,  // 7-8
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,  // 9-A
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,               // B-C
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,  // D: ED
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,  // E-F
};
// By the byte's high four bits.
constexpr Table kLaterHigh = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,                                                                            // 0-7: ASCII
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,  // 8
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,                   // 9
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,                   // A
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,                   // B
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,  // C-F: lead
};

}  // namespace
}  // namespace folian::utf8

// The kernel for SSSE3: sixteen bytes a block.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
namespace folian::utf8::ssse3 {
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
  static Vec Lookup(const Table& table, Vec index) noexcept { return _mm_shuffle_epi8(Load(table.data()), index); }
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
#include "Utf8CheckKernel.inc"
}  // namespace folian::utf8::ssse3
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The kernel for AVX2: thirty-two bytes a block, as two halves of sixteen whose byte
// shuffles look up each half's own copy of a table.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace folian::utf8::avx2 {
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
  static Vec Lookup(const Table& table, Vec index) noexcept {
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
#include "Utf8CheckKernel.inc"
}  // namespace folian::utf8::avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace folian::utf8 {
namespace {
const bool kHaveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
const bool kHaveSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
}  // namespace

bool CanCheckAndCount() noexcept { return kHaveSsse3; }
bool HasAvx2() noexcept { return kHaveAvx2; }

bool CheckAndCount(const unsigned char* p, std::size_t n, unsigned char before, RunCount& count) noexcept {
  return kHaveAvx2 ? avx2::CheckAndCount(p, n, before, count) : ssse3::CheckAndCount(p, n, before, count);
}

}  // namespace folian::utf8

#else  // no vector path here: the caller decodes instead

namespace folian::utf8 {
bool CanCheckAndCount() noexcept { return false; }
bool HasAvx2() noexcept { return false; }
bool CheckAndCount(const unsigned char*, std::size_t, unsigned char, RunCount&) noexcept { return false; }
bool ssse3::CheckAndCount(const unsigned char*, std::size_t, unsigned char, RunCount&) noexcept { return false; }
bool avx2::CheckAndCount(const unsigned char*, std::size_t, unsigned char, RunCount&) noexcept { return false; }
}  // namespace folian::utf8

#endif
