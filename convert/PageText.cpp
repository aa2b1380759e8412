#include "PageText.h"

#include <array>
#include <cstring>

#include "ByteScan.h"
#include "Russiancodetables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace folian {
namespace {

// What each KOI8-R byte becomes in a page, and whether it is anything but itself.
struct Escapes {
  std::array<std::string_view, 256> replacement{};
  std::array<bool, 256> special{};
};

constexpr Escapes MakeEscapes() {
  Escapes e;
  auto set = [&e](unsigned char c, std::string_view with) {
    e.replacement[c] = with;
    e.special[c] = true;
  };
  for (unsigned c = 1; c < 0x20; ++c)
    if (c != '\t' && c != '\n' && c != '\r') set(static_cast<unsigned char>(c), " ");
  set('&', "&amp;");
  set('<', "&lt;");
  set('>', "&gt;");
  set('$', "$$");
  set(0x07, "&#8226;");
  set(0x14, "&#182;");
  set(0x15, "&#167;");
  return e;
}
constexpr Escapes kEscapes = MakeEscapes();

char* PutEscaped(char* out, unsigned char k) noexcept {
  if (!kEscapes.special[k]) {
    *out = static_cast<char>(k);
    return out + 1;
  }
  const std::string_view with = kEscapes.replacement[k];
  std::memcpy(out, with.data(), with.size());
  return out + with.size();
}

#if defined(__x86_64__) || defined(__i386__)
using scan::Bytes16;

// KOI8-R of the Windows-1251 bytes 0x80-0xFF, as eight rows of sixteen: row k holds
// the bytes whose high half is 8 + k. And the letters А-я (0xC0-0xFF) alone: both code
// pages keep the same 32 letters in each case, KOI8-R in another order and with the
// cases the other way round, so a letter's KOI8-R byte is 0xC0, the case bit flipped,
// and the place of its low five bits in `letter` (two rows of sixteen).
struct HighRows {
  std::array<std::array<unsigned char, 16>, 8> row{};
  std::array<std::array<unsigned char, 16>, 2> letter{};
};
HighRows MakeHighRows() noexcept {
  HighRows rows;
  for (unsigned k = 0; k < 8; ++k)
    for (unsigned j = 0; j < 16; ++j) rows.row[k][j] = kWinToKOI[0x80 + k * 16 + j];
  for (unsigned j = 0; j < 32; ++j) rows.letter[j / 16][j % 16] = kWinToKOI[0xC0 + j] & 0x1F;
  return rows;
}

// Recodes sixteen bytes at a time with byte shuffles (PSHUFB): a high byte finds its
// KOI8-R byte in the row of its high half, which the shuffle looks up by its low half;
// in every other row the index is pushed past 0x7F (a saturating add), where the
// shuffle gives 0. ASCII passes as it is. Blocks that need no escape are stored whole.
__attribute__((target("ssse3"))) char* PutPageTextSSSE3(char* out, std::string_view text) noexcept {
  static const HighRows kRows = MakeHighRows();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  __m128i rows[8];
  for (unsigned k = 0; k < 8; ++k) rows[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRows.row[k].data()));
  const __m128i letters[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(kRows.letter[0].data())),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRows.letter[1].data()))};
  const __m128i push = _mm_set1_epi8(0x70);
  std::size_t i = 0;
  for (; i + scan::kWidth <= n; i += scan::kWidth) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i koi = _mm_andnot_si128(_mm_cmplt_epi8(v, _mm_setzero_si128()), v);  // the ASCII lanes
    if (_mm_movemask_epi8(v) != 0) {
      // Bytes 0x80-0xBF (signs, Ё, ё) are rare in Russian text: without them, the
      // letters take two shuffles instead of eight.
      if (_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0)))) == 0) {
        const __m128i low5 = _mm_and_si128(v, _mm_set1_epi8(0x1F));
        const __m128i second = _mm_cmpgt_epi8(low5, _mm_set1_epi8(15));
        const __m128i place = _mm_or_si128(_mm_andnot_si128(second, _mm_shuffle_epi8(letters[0], low5)),
                                           _mm_and_si128(second, _mm_shuffle_epi8(letters[1], low5)));
        const __m128i letter = _mm_or_si128(
            place, _mm_or_si128(_mm_set1_epi8(static_cast<char>(0xC0)), _mm_andnot_si128(v, _mm_set1_epi8(0x20))));
        koi = _mm_or_si128(koi, _mm_and_si128(_mm_cmplt_epi8(v, _mm_setzero_si128()), letter));
      } else {
        for (unsigned k = 0; k < 8; ++k) {
          const __m128i index = _mm_adds_epu8(_mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80 + k * 16))), push);
          koi = _mm_or_si128(koi, _mm_shuffle_epi8(rows[k], index));
        }
      }
    }
    const Bytes16 block = reinterpret_cast<Bytes16>(koi);
    if (!scan::MayNeedEscape(block)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), koi);
      out += scan::kWidth;
    } else {
      for (std::size_t lane = 0; lane < scan::kWidth; ++lane) out = PutEscaped(out, block[lane]);
    }
  }
  for (; i < n; ++i) out = PutEscaped(out, kWinToKOI[p[i]]);
  return out;
}

const bool kHaveSSSE3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#endif

}  // namespace

char* PutPageTextPortable(char* out, std::string_view text) noexcept {
  // Recoded in blocks that stay in the cache, then copied sixteen bytes at a time where
  // none needs an escape.
  constexpr std::size_t kBlock = 4096;
  unsigned char recoded[kBlock];
  for (std::size_t from = 0; from < text.size(); from += kBlock) {
    const std::size_t n = std::min(kBlock, text.size() - from);
    Recode(kWinToKOI, text.data() + from, reinterpret_cast<char*>(recoded), n);
    std::size_t i = 0;
    for (; i + scan::kWidth <= n; i += scan::kWidth) {
      if (!scan::MayNeedEscape(scan::Load(recoded + i))) {
        std::memcpy(out, recoded + i, scan::kWidth);
        out += scan::kWidth;
      } else {
        for (std::size_t j = i; j < i + scan::kWidth; ++j) out = PutEscaped(out, recoded[j]);
      }
    }
    for (; i < n; ++i) out = PutEscaped(out, recoded[i]);
  }
  return out;
}

PageTextFunction VectorPageText() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  if (kHaveSSSE3) return &PutPageTextSSSE3;
#endif
  return nullptr;
}

char* PutPageText(char* out, std::string_view text) noexcept {
  static const PageTextFunction chosen = VectorPageText() ? VectorPageText() : &PutPageTextPortable;
  return chosen(out, text);
}

}  // namespace folian
