// Windows-1251 to UTF-8 for any processor: ASCII and the letters А-я a character at a
// time, in a loop that looks for nothing else.
#include "Implementations.h"

namespace folian::simd::portable {

void EncodeLetters(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                   unsigned char* outEnd) noexcept {
  const unsigned char* p = in;
  unsigned char* o = out;
  while (p < end && outEnd - o >= 2) {
    const unsigned char b = *p;
    if (b < 0x80) {
      *o++ = b;
    } else if (b >= 0xC0) {  // А-п are U+0410-043F (D0 90-BF), р-я U+0440-044F (D1 80-8F)
      *o++ = b < 0xF0 ? 0xD0 : 0xD1;
      *o++ = static_cast<unsigned char>(b < 0xF0 ? b - 0x30 : b - 0x70);
    } else {
      break;
    }
    ++p;
  }
  in = p;
  out = o;
}

}  // namespace folian::simd::portable
