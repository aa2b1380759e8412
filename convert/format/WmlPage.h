#pragma once
// WML 1.1 pages: a deck of one card a page, in KOI8-R, as the window writes them.
#include <cstddef>
#include <string>
#include <string_view>

namespace folian {

// The eleven CR LF-ended lines of page `number` around `text` (Windows-1251), the text
// recoded to KOI8-R and escaped for XML and WML, written to `out`, which must hold
// MaxPageSize(text.size()) bytes. Returns the page's size.
std::size_t BuildPage(std::string_view text, int number, char* out) noexcept;
std::size_t MaxPageSize(std::size_t textSize) noexcept;
// The same, appended to a string.
void BuildPage(std::string_view text, int number, std::string& out);

}  // namespace folian
