#pragma once
// Text rules that every layer shares. Texts are UTF-8; where a rule looks at single
// bytes it leaves multi-byte characters whole.
#include <string>
#include <string_view>

namespace folian {

// Blanks are the characters of codes 0 to 32: spaces, tabs, line ends, control codes.
constexpr bool IsBlank(char c) noexcept { return static_cast<unsigned char>(c) <= 32; }

// The blanks within a line of a book, which part its words and indent it: a space or a tab.
constexpr bool IsSpaceOrTab(char c) noexcept { return c == ' ' || c == '\t'; }

// `text` without the blanks at both ends.
std::string_view TrimBlanks(std::string_view text) noexcept;

// ASCII letters in lower case; every other byte as it is.
constexpr char LowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string LowerAscii(std::string_view text);

// Equal apart from the case of ASCII letters.
bool SameText(std::string_view a, std::string_view b) noexcept;

// Lower case for the letters a Windows file name is likely to hold: ASCII, Latin-1 and
// Cyrillic. Other code points keep their case.
char32_t LowerLetter(char32_t c) noexcept;

}  // namespace folian
