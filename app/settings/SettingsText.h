#pragma once
// The text rules of the stored settings: numbers, position lists, name suffixes.
#include <optional>
#include <string>
#include <string_view>

namespace folian::settings {

// A decimal integer with an optional sign and nothing else, within 32 bits.
std::optional<int> ParseInt(std::string_view text);
int StrToIntDef(std::string_view text, int fallback);

// The numbers of a position text are its words between runs of commas and blanks; the
// word at `index` (from 0) as an integer, or `fallback` when it is absent or no integer.
int PositionNumber(std::string_view text, std::size_t index, int fallback);

// "(1024x768)": the suffix of value names that belong to one screen size.
std::string ScreenSuffix(int width, int height);

// "a,b,c,d" as written for "MinMaxPos" and "NormPos".
std::string JoinNumbers(int a, int b, int c, int d);

}  // namespace folian::settings
