#pragma once
// UTF-8 is the program's text; UTF-16 appears only at the Win32 boundary.
#include <cstddef>
#include <string>
#include <string_view>

#include "Utf8.h"  // Utf8Char

namespace folian {

// Appends code point `c` (at most U+10FFFF) in UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// The code point at `pos` of a UTF-8 text and the bytes it takes. A byte that starts no
// whole sequence is taken alone, as the code point of its own value, so that nothing of
// a malformed text is lost.
Utf8Char DecodeUtf8At(std::string_view text, std::size_t pos) noexcept;

#ifdef _WIN32
// The W functions' text: UTF-8 to UTF-16 and back.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
#endif

}  // namespace folian
