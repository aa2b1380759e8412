#pragma once
// UTF-8 a byte and a character at a time: the lead and continuation bytes, the check of a
// sequence, the encoding of a code point and a decoding. All constexpr and inline, for the
// hot loops, where each costs what it would written out in place.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace folian {

// A code point of a UTF-8 text and the bytes it takes there.
struct Utf8Char {
  char32_t code;
  std::size_t size;
};

namespace utf8 {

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

// The bytes of a sequence that its lead byte announces: 2 for C0-DF, 3 for E0-EF, 4 beyond.
constexpr std::size_t AnnouncedLength(unsigned char lead) noexcept { return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Whether the `available` bytes at p are right so far for the sequence that p[0] leads:
// the second byte within the range that the lead allows (no overlong forms, surrogates
// or code points above U+10FFFF), the others continuation bytes. A lead byte that
// starts nothing is wrong. What is there of a cut sequence is checked too, so that an
// error is found at the same byte wherever the reads of a file end.
constexpr bool SequenceStartsWell(const unsigned char* p, std::size_t available) noexcept {
  const unsigned char lead = p[0];
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0xC2 || lead > 0xF4) return false;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (available >= 2 && (p[1] < low || p[1] > high)) return false;
  for (std::size_t i = 2; i < std::min(available, AnnouncedLength(lead)); ++i)
    if (!IsContinuation(p[i])) return false;
  return true;
}

// Whether the `available` bytes at p start with a whole two-byte character, U+0080 to
// U+07FF: Cyrillic and the like, which the loops over a Russian book take first.
constexpr bool StartsTwoByteCharacter(const unsigned char* p, std::size_t available) noexcept {
  return p[0] >= 0xC2 && p[0] <= 0xDF && available >= 2 && IsContinuation(p[1]);
}

// The bytes of the character that `b` starts in well-formed UTF-8: 1 for ASCII, else as
// its lead announces.
constexpr std::size_t CharacterLength(unsigned char b) noexcept { return b < 0x80 ? 1 : AnnouncedLength(b); }

// `text` cut to at most `most` bytes, at the start of a character.
constexpr std::string_view CutAtCharacter(std::string_view text, std::size_t most) noexcept {
  if (text.size() <= most) return text;
  std::size_t end = most;
  while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end);
}

// The code point at `pos` of a UTF-8 text that is taken to be well-formed (the pages'
// text), by its lead byte alone: the bytes after it are not checked, and a byte that
// leads nothing, or a sequence that the end of the text cuts, is taken alone, as the code
// point of its own value. DecodeUtf8At (Unicode.h) checks every byte.
constexpr Utf8Char DecodeByLead(std::string_view text, std::size_t pos) noexcept {
  const auto b = static_cast<unsigned char>(text[pos]);
  std::size_t n = CharacterLength(b);
  if (b < 0xC0 || pos + n > text.size()) n = 1;
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return {c, n};
}

}  // namespace utf8
}  // namespace folian
