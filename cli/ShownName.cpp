/*
 * Renders names that hold control characters in POSIX shell quoting, so that printing them sends
 * no control byte to the terminal. ShownName quotes a single name, and ShowNames applies it to
 * names embedded in a finished message; both leave a name without control characters as it stands.
 */
#include "ShownName.h"

namespace folian::cli {
namespace {

// The length of the control character at `name[i]`; 0 for none.
std::size_t ControlAt(std::string_view name, std::size_t i) noexcept {
  const auto b = static_cast<unsigned char>(name[i]);
  if (b < 0x20 || b == 0x7F) return 1;
  // A byte 0x80-0x9F counts only after 0xC2: the same byte can end an ordinary letter, as in D0
  // 90, and must pass unchanged.
  if (b == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
      static_cast<unsigned char>(name[i + 1]) <= 0x9F)
    return 2;
  return 0;
}

bool HoldsControl(std::string_view name) noexcept {
  for (std::size_t i = 0; i < name.size(); ++i)
    if (ControlAt(name, i) != 0) return true;
  return false;
}

}  // namespace

std::string ShownName(std::string_view name) {
  if (!HoldsControl(name)) return std::string(name);
  std::string shown;
  bool quoted = false;  // inside '...'
  for (std::size_t i = 0; i < name.size();) {
    if (const std::size_t length = ControlAt(name, i)) {
      if (quoted) shown += '\'';
      quoted = false;
      shown += "$'";
      for (std::size_t k = 0; k < length; ++k) {
        const auto b = static_cast<unsigned char>(name[i + k]);
        shown += '\\';
        // Three octal digits, high bits first: 0x1B gives 0, 3, 3, and 0xC2 gives 3, 0, 2.
        shown += static_cast<char>('0' + (b >> 6));
        shown += static_cast<char>('0' + ((b >> 3) & 7));
        shown += static_cast<char>('0' + (b & 7));
      }
      shown += '\'';
      i += length;
      continue;
    }
    if (!quoted) shown += '\'';
    quoted = true;
    if (name[i] == '\'')
      shown += "'\\''";  // a quote: closed, escaped, opened again
    else
      shown += name[i];
    ++i;
  }
  if (quoted) shown += '\'';
  return shown;
}

std::string ShowNames(std::string text, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (name.empty() || !HoldsControl(name)) continue;
    const std::string shown = ShownName(name);
    // The search resumes after the inserted text, which holds no control character and so cannot
    // contain the name.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + shown.size())) {
      text.replace(at, name.size(), shown);
    }
  }
  return text;
}

}  // namespace folian::cli
