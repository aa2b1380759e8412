#pragma once
// A page's text: Windows-1251 recoded to KOI8-R and escaped for WML, in one pass.
//
// A WML deck must be well-formed XML: "&" and "<" (which the code tables make of «»)
// must be escaped, "$" starts a WML variable, and control characters other than TAB,
// LF and CR are not allowed. The tables turn •, ¶ and § into 07, 14 and 15; those get
// their character references. Other control characters become a space.
#include <cstddef>
#include <string_view>

namespace folian {

// The longest that one byte of text becomes ("&#8226;").
inline constexpr std::size_t kLongestEscape = 7;

// Writes the page text of `text` at `out`, which must have room for
// text.size() * kLongestEscape bytes; returns the end of what it wrote. Sixteen bytes at
// a time with SSSE3 where the processor has it (checked once, at start-up), else a
// byte at a time; both give the same bytes.
char* PutPageText(char* out, std::string_view text) noexcept;

// The two ways, for tests and the benchmark: the portable one, and the SSSE3 one
// (null where the processor or the build lacks it).
char* PutPageTextPortable(char* out, std::string_view text) noexcept;
using PageTextFunction = char* (*)(char* out, std::string_view text) noexcept;
PageTextFunction VectorPageText() noexcept;

}  // namespace folian
