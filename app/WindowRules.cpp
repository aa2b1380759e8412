#include "WindowRules.h"

#include <cstddef>

namespace folian::app {
namespace {

// Lower case for the letters a Windows file name is likely to hold: ASCII, Latin-1 and
// Cyrillic. Other code points keep their case.
char32_t ToLower(char32_t c) noexcept {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F)) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

// The length of the UTF-8 sequence at `pos`, or 1 for a byte that starts none.
std::size_t SequenceLength(std::string_view text, std::size_t pos) noexcept {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (pos + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

char32_t Decode(std::string_view sequence) noexcept {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t c = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsBlankOrControl(char c) noexcept { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string ApplicationTitle(std::string_view exePath) {
  std::string_view name = exePath.substr(exePath.find_last_of('\\') + 1);
  name = name.substr(0, name.find('.'));
  std::string title;
  for (std::size_t pos = 0; pos < name.size();) {
    const std::string_view sequence = name.substr(pos, SequenceLength(name, pos));
    if (pos == 0 || (sequence.size() == 1 && static_cast<unsigned char>(sequence[0]) >= 0x80)) {
      title += sequence;  // the first character keeps its case; a stray byte stays as it is
    } else {
      AppendUtf8(title, ToLower(Decode(sequence)));
    }
    pos += sequence.size();
  }
  return title;
}

std::string WithPeriod(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string FirstCommandLineItem(std::string_view text) {
  std::size_t pos = 0;
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  for (;;) {
    while (at(pos) != '\0' && IsBlankOrControl(at(pos))) ++pos;
    if (at(pos) == '"' && at(pos + 1) == '"') {
      pos += 2;
    } else {
      break;
    }
  }
  std::string item;
  while (at(pos) != '\0' && !IsBlankOrControl(at(pos))) {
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
  const int origin = (area - size) / 2;
  return origin < 0 ? 0 : origin;
}

}  // namespace folian::app
