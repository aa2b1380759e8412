// UTF-8 to Windows-1251 for any processor: ASCII and the letters А-я a character at a
// time, in a loop that looks for nothing else.
#include "Implementations.h"

namespace folian::simd::portable {

bool DecodeLetters(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                   unsigned char* outEnd) noexcept {
  const unsigned char* p = in;
  unsigned char* o = out;
  bool letter = false;
  while (p < end && o < outEnd) {
    const unsigned char lead = *p;
    if (lead - 1u < 0x7Fu) {  // ASCII but NUL
      *o++ = lead;
      ++p;
      continue;
    }
    // D0 90-BF or D1 80-8F: a continuation byte t that, with 40 added after D1, is from
    // 90 to CF; the letter is Windows-1251 t + 30.
    if ((lead != 0xD0 && lead != 0xD1) || end - p < 2 || !utf8::IsContinuation(p[1])) break;
    const unsigned t = p[1] + (lead == 0xD1 ? 0x40u : 0u);
    if (t - 0x90u >= 0x40u) break;
    *o++ = static_cast<unsigned char>(t + 0x30);
    p += 2;
    letter = true;
  }
  in = p;
  out = o;
  return letter;
}

}  // namespace folian::simd::portable
