/*
 * Recodes the text a block at a time into a stack buffer and writes the page from there, in whole
 * vectors where nothing needs escaping and through PutPageByte otherwise.
 */
#include "PageText.h"

#include <algorithm>

#include "ByteScan.h"
#include "Russiancodetables.h"

namespace folian {

char* PutPageText(char* out, std::string_view text) noexcept {
  // Recoded in blocks that stay in the cache.
  constexpr std::size_t kBlock = 4096;
  unsigned char recoded[kBlock];
  for (std::size_t from = 0; from < text.size(); from += kBlock) {
    const std::size_t n = std::min(kBlock, text.size() - from);
    Recode(kWinToKOI, text.data() + from, reinterpret_cast<char*>(recoded), n);
    std::size_t i = 0;
    for (; i + scan::kWidth <= n; i += scan::kWidth) {
      // A false alarm here costs only speed, since PutPageByte copies ordinary bytes unchanged.
      if (!scan::MayNeedEscape(scan::Load(recoded + i))) {
        std::memcpy(out, recoded + i, scan::kWidth);
        out += scan::kWidth;
      } else {
        for (std::size_t j = i; j < i + scan::kWidth; ++j) out = PutPageByte(out, recoded[j]);
      }
    }
    for (; i < n; ++i) out = PutPageByte(out, recoded[i]);
  }
  return out;
}

}  // namespace folian
