#pragma once
// A page's text: Windows-1251 recoded to KOI8-R and escaped for WML, in one pass; and
// what a character of another encoding becomes there.
//
// A WML deck must be well-formed XML: "&" and "<" (which the code tables make of «»)
// must be escaped, "$" starts a WML variable, and control characters other than TAB,
// LF and CR are not allowed. The tables turn •, ¶ and § into 07, 14 and 15; those get
// their character references. Other control characters become a space.
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "Russiancodetables.h"

namespace folian {

// The longest that one byte of text becomes ("&#8226;").
inline constexpr std::size_t kLongestEscape = 7;

// Writes the page text of `text` at `out`, which must have room for
// text.size() * kLongestEscape bytes; returns the end of what it wrote. Recoded by the
// byte map, then copied sixteen bytes at a time where none needs an escape (the block
// scan of ByteScan.h), else a byte at a time (PutPageByte). `text` is Windows-1251,
// recoded by WinToKOI.
char* PutPageText(char* out, std::string_view text) noexcept;
// The same for a text whose bytes `toKoi8` brings to KOI8-R; null where they are
// KOI8-R already.
char* PutRecodedPageText(char* out, std::string_view text, const ByteMap* toKoi8) noexcept;

// The KOI8-R byte that a character becomes on a WML page, before it is escaped. One that
// Windows-1251 has goes as it goes from a Windows-1251 book: what WinToKOI makes of its
// byte there. One that only KOI8-R has (box drawing, ░▒▓■√≈≤≥⌠⌡÷² and the like) takes
// its own byte. Any other is "?".
unsigned char WmlPageByte(char32_t c) noexcept;

// What each KOI8-R byte becomes in a page, and whether it is anything but itself.
struct PageEscapes {
  std::array<std::string_view, 256> replacement{};
  std::array<bool, 256> special{};
};

constexpr PageEscapes MakePageEscapes() {
  PageEscapes e;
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
inline constexpr PageEscapes kPageEscapes = MakePageEscapes();

// Writes what the KOI8-R byte `koi` becomes in a page at `out`; returns the end of it.
inline char* PutPageByte(char* out, unsigned char koi) noexcept {
  if (!kPageEscapes.special[koi]) {
    *out = static_cast<char>(koi);
    return out + 1;
  }
  const std::string_view with = kPageEscapes.replacement[koi];
  std::memcpy(out, with.data(), with.size());
  return out + with.size();
}

}  // namespace folian
