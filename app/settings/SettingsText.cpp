/*
 * Turns stored setting text into integers and builds such text from them. Malformed or
 * out-of-range text raises no exception: it yields nothing, or the caller's fallback for that one
 * number.
 */
#include "SettingsText.h"

#include <charconv>
#include <limits>

namespace folian::settings {

namespace {

bool IsDelimiter(char c) noexcept { return c == ',' || c == ' '; }

}  // namespace

std::optional<int> ParseInt(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The sign is already gone, and from_chars would take a minus itself, so without this check
  // "--5" would parse as 5.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  // Parsed as a wider magnitude so that the lowest int, whose magnitude int lacks, fits.
  long long magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // The digits must reach the end of the text: "12x" or a trailing space is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const long long value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

int StrToIntDef(std::string_view text, int fallback) { return ParseInt(text).value_or(fallback); }

// Counts words from zero, and a run of delimiters separates only once: in "10,,30 40" index 1
// gives 30 and index 3 the fallback.
int PositionNumber(std::string_view text, std::size_t index, int fallback) {
  std::size_t pos = 0;
  for (std::size_t word = 0;; ++word) {
    while (pos < text.size() && IsDelimiter(text[pos])) ++pos;
    if (pos == text.size()) return fallback;
    std::size_t end = pos;
    while (end < text.size() && !IsDelimiter(text[end])) ++end;
    if (word == index) return StrToIntDef(text.substr(pos, end - pos), fallback);
    pos = end;
  }
}

std::string ScreenSuffix(int width, int height) {
  std::string suffix = "(";
  suffix += std::to_string(width);
  suffix += 'x';
  suffix += std::to_string(height);
  suffix += ')';
  return suffix;
}

// PositionNumber can take the result apart again: 1, 2, 3, 4 become "1,2,3,4", where index 2 gives
// 3.
std::string JoinNumbers(int a, int b, int c, int d) {
  return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d);
}

}  // namespace folian::settings
