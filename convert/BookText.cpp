#include "BookText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace folian {
namespace {

bool IsLineEnd(char c) noexcept { return c == '\r' || c == '\n'; }

// Position of the next CR or LF at or after `from`, or `text.size()`. Lines are long
// next to their ends, so eight bytes are tested at a time for either.
std::size_t FindLineEnd(std::string_view text, std::size_t from) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  auto hasZeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (hasZeroByte(word ^ (kOnes * '\r')) | hasZeroByte(word ^ (kOnes * '\n'))) break;
  }
  for (; i < text.size(); ++i)
    if (IsLineEnd(text[i])) return i;
  return text.size();
}

// Skips one CR and then one LF at `pos`, the end of a line.
std::size_t SkipLineEnd(std::string_view text, std::size_t pos) noexcept {
  if (pos < text.size() && text[pos] == '\r') ++pos;
  if (pos < text.size() && text[pos] == '\n') ++pos;
  return pos;
}

}  // namespace

BookText::BookText(std::string_view bytes) noexcept
    : bytes_(bytes.substr(0, std::min(bytes.size(), bytes.find('\0')))) {
  // Every line keeps its own bytes and gets CR LF in place of whatever ended it.
  for (std::size_t pos = 0; pos < bytes_.size();) {
    const std::size_t end = FindLineEnd(bytes_, pos);
    length_ += end - pos + 2;
    pos = SkipLineEnd(bytes_, end);
  }
}

std::size_t BookText::Read(char* out, std::size_t max) noexcept {
  std::size_t done = 0;
  while (done < max) {
    if (!pendingEnd_.empty()) {
      out[done++] = pendingEnd_.front();
      pendingEnd_.remove_prefix(1);
      continue;
    }
    if (pos_ >= bytes_.size()) break;
    const std::size_t end = FindLineEnd(bytes_, pos_);
    const std::size_t take = std::min(end - pos_, max - done);
    std::memcpy(out + done, bytes_.data() + pos_, take);
    done += take;
    pos_ += take;
    if (pos_ == end) {
      pendingEnd_ = "\r\n";
      pos_ = SkipLineEnd(bytes_, end);
    }
  }
  return done;
}

std::string JoinLines(std::string_view bytes) {
  BookText book(bytes);
  std::string text(book.Length(), '\0');
  text.resize(book.Read(text.data(), text.size()));
  return text;
}

}  // namespace folian
