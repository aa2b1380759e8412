/*
 * Converts between code points and UTF-8 bytes, one character per call, and keeps no state.
 */
#include "Unicode.h"

namespace folian {

void AppendUtf8(std::string& out, char32_t c) {
  auto byte = [&out](char32_t b) { out += static_cast<char>(b); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

Utf8Char DecodeUtf8At(std::string_view text, std::size_t pos) noexcept {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t size = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A sequence cut off by the end of the text counts as one byte, so a caller that advances by the
  // size still moves on.
  if (size == 1 || pos + size > text.size()) return {lead, 1};
  // The mask keeps the lead's own bits: for D0 90 it is 0x1F, leaving 0x10, and the loop makes
  // that U+0410.
  char32_t code = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return {lead, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, size};
}

}  // namespace folian
