#pragma once
// WML 1.1 pages: a deck of one card a page, in KOI8-R, as the window writes them.
//
// Their variant that keeps the book's lines (WmlLinesFormat) has the same head and text
// escaping, and: each line end of the text (a CR LF; a CR that ends the page, whose LF
// the next page leaves out) is "<br/>" CR LF, and so is the text's end where no line
// end is; the card is titled "NAME N/T" (the book's name in Windows-1251, escaped as the
// text is, a quote as "&quot;"; N from 1, T the page count; "N/T" without a name); and
// below the text stand a "Previous" link on every page but the first and a "Next" link
// on every page but the last, each on a line of its own.
#include <cstddef>
#include <string>
#include <string_view>

#include "Russiancodetables.h"

namespace folian {

// The eleven CR LF-ended lines of page `number` around `text` (Windows-1251, or bytes
// that `toKoi8` brings to KOI8-R: BookInfo::toKoi8), the text recoded to KOI8-R and
// escaped for XML and WML, written to `out`, which must hold MaxPageSize(text.size())
// bytes. Returns the page's size.
std::size_t BuildPage(std::string_view text, int number, char* out, const ByteMap* toKoi8 = &kWinToKOI) noexcept;
std::size_t MaxPageSize(std::size_t textSize) noexcept;
// The same, appended to a string.
void BuildPage(std::string_view text, int number, std::string& out, const ByteMap* toKoi8 = &kWinToKOI);

}  // namespace folian
