/*
 * Turns paths and typed text into titles, messages, file names and positions, with functions that
 * keep no state; the test for an existing file is passed in by the caller. FileNameFromText falls
 * back to FirstCommandLineItem, which takes off the quotes QuotedIfSpaced puts on. FolderPart
 * returns a view into its argument, so the caller's text must outlive the result.
 */
#include "WindowRules.h"

#include <cstddef>

#include "Text.h"
#include "Unicode.h"

namespace folian::app {

std::string ApplicationTitle(std::string_view exePath) {
  // Without a backslash the search gives npos, and npos + 1 wraps to 0, which keeps the whole
  // text.
  std::string_view name = exePath.substr(exePath.find_last_of('\\') + 1);
  name = name.substr(0, name.find('.'));
  std::string title;
  for (std::size_t pos = 0; pos < name.size();) {
    const Utf8Char c = DecodeUtf8At(name, pos);
    if (pos == 0 || (c.size == 1 && c.code >= 0x80)) {
      title += name.substr(pos, c.size);  // the first character keeps its case; a stray byte stays as it is
    } else {
      AppendUtf8(title, LowerLetter(c.code));
    }
    pos += c.size;
  }
  return title;
}

std::string WithPeriod(std::string_view message) {
  std::string text(message);
  // The cast makes bytes from 0x80 up compare as high codes rather than negative ones. "Failed"
  // gains a period; "Done!" does not, as '!' sorts below '.'.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string FirstCommandLineItem(std::string_view text) {
  std::size_t pos = 0;
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  for (;;) {
    while (at(pos) != '\0' && IsBlank(at(pos))) ++pos;
    if (at(pos) == '"' && at(pos + 1) == '"') {
      pos += 2;
    } else {
      break;
    }
  }
  std::string item;
  while (at(pos) != '\0' && !IsBlank(at(pos))) {
    // Quotes may open inside an item: a"b c"d gives ab cd. An unclosed quote runs to the end of
    // the text.
    if (at(pos) == '"') {
      ++pos;
      while (at(pos) != '\0' && at(pos) != '"') item += text[pos++];
      if (at(pos) == '"') ++pos;
    } else {
      item += text[pos++];
    }
  }
  return item;
}

std::string FileNameFromText(std::string_view text, const std::function<bool(const std::string&)>& fileExists) {
  std::string whole(text);
  if (!whole.empty() && fileExists(whole)) return whole;
  return FirstCommandLineItem(text);
}

std::string_view FolderPart(std::string_view path) noexcept {
  const std::size_t last = path.find_last_of("\\:");
  return last == std::string_view::npos ? std::string_view{} : path.substr(0, last + 1);
}

bool IsValidFileName(std::string_view name) noexcept {
  return !name.empty() && name.find_first_of("<>\"[]|") == std::string_view::npos;
}

std::string QuotedIfSpaced(std::string_view path) {
  if (path.find(' ') != std::string_view::npos && !path.starts_with('"')) return '"' + std::string(path) + '"';
  return std::string(path);
}

std::string WithoutTrailingBackslash(std::string_view folder) {
  const bool driveRoot = folder.size() == 3 && folder[1] == ':';
  if (folder.size() > 1 && folder.ends_with('\\') && !driveRoot) folder.remove_suffix(1);
  return std::string(folder);
}

int CentredOrigin(int area, int size) noexcept {
  // An area of 800 and a size of 1000 give -100, which becomes 0, so the top-left corner stays in
  // the area.
  const int origin = (area - size) / 2;
  return origin < 0 ? 0 : origin;
}

}  // namespace folian::app
