#pragma once
// The bytes of UTF-8, for the hot loops: constexpr and inline, so that a test of a byte or
// the encoding of a code point costs what it would written out in place.
#include <array>
#include <cstddef>

namespace folian::utf8 {

// A continuation byte, 10xxxxxx: none starts a character.
constexpr bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// The UTF-8 of one code point: its bytes (1 to 4), zero after them.
struct Code {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
};

// Code point `c` (at most U+10FFFF) in UTF-8.
constexpr Code Encode(char32_t c) noexcept {
  auto byte = [](char32_t b) { return static_cast<char>(b); };
  if (c < 0x80) return {{byte(c)}, 1};
  if (c < 0x800) return {{byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))}, 2};
  if (c < 0x10000) return {{byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))}, 3};
  return {{byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
           byte(0x80 | (c & 0x3F))},
          4};
}

}  // namespace folian::utf8
