/*
 * Encodes code points through utf8::Encode, and decodes them with a check of each continuation
 * byte.
 */
#include "Unicode.h"

namespace folian {

void AppendUtf8(std::string& out, char32_t c) {
  const utf8::Code code = utf8::Encode(c);
  out.append(code.bytes.data(), code.size);
}

Utf8Char DecodeUtf8At(std::string_view text, std::size_t pos) noexcept {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t size = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (size == 1 || pos + size > text.size()) return {lead, 1};
  // The mask keeps the lead's payload bits: for D0 9F it leaves 0x10, and the loop makes (0x10 <<
  // 6) | 0x1F, U+041F.
  char32_t code = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if (!utf8::IsContinuation(next)) return {lead, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, size};
}

}  // namespace folian
