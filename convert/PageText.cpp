/*
 * Recodes page text to KOI8-R in blocks when a map is given, then copies groups of bytes that need
 * no escape whole and sends the rest through PutPageByte.
 */
#include "PageText.h"

#include <algorithm>

#include "ByteScan.h"
#include "Russiancodetables.h"
#include "UnicodeTables.h"

namespace folian {

char* PutPageText(char* out, std::string_view text) noexcept { return PutRecodedPageText(out, text, &kWinToKOI); }

char* PutRecodedPageText(char* out, std::string_view text, const ByteMap* toKoi8) noexcept {
  // Recoded in blocks that stay in the cache.
  constexpr std::size_t kBlock = 4096;
  unsigned char block[kBlock];
  for (std::size_t from = 0; from < text.size(); from += kBlock) {
    const std::size_t n = std::min(kBlock, text.size() - from);
    const unsigned char* recoded = reinterpret_cast<const unsigned char*>(text.data()) + from;
    if (toKoi8) {
      Recode(*toKoi8, text.data() + from, reinterpret_cast<char*>(block), n);
      recoded = block;
    }
    std::size_t i = 0;
    for (; i + scan::kWidth <= n; i += scan::kWidth) {
      // The test may flag a group needlessly: PutPageByte still copies its ordinary bytes
      // unchanged.
      if (!scan::MayNeedEscape(scan::Load(recoded + i))) {
        std::memcpy(out, recoded + i, scan::kWidth);
        out += scan::kWidth;
      } else {
        for (std::size_t j = i; j < i + scan::kWidth; ++j) out = PutPageByte(out, recoded[j]);
      }
    }
    // A full load here would run past the block. Of 5000 bytes, the second block has 904: 56
    // groups of sixteen, then 8 bytes here.
    for (; i < n; ++i) out = PutPageByte(out, recoded[i]);
  }
  return out;
}

unsigned char WmlPageByte(char32_t c) noexcept {
  // Tried first, so « gives "<", which the caller must still escape.
  if (const int windows1251 = ByteOf(kWindows1251Upper, c); windows1251 >= 0) return kWinToKOI[windows1251];
  const int koi8 = ByteOf(kKOI8RUpper, c);
  return koi8 >= 0 ? static_cast<unsigned char>(koi8) : '?';
}

}  // namespace folian
