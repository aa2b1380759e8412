#include "PageBreak.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ByteScan.h"
#include "Text.h"
#include "Utf8.h"

namespace folian {
namespace {

// What the cutter reads ahead of a page, at least.
constexpr std::size_t kChunk = 256 * 1024;
// The most bytes a character takes in UTF-8.
constexpr std::size_t kLongestUtf8 = 4;

constexpr std::uint64_t kHighBits = 0x8080808080808080;

std::uint64_t Load8(const char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Continuation bytes (10xxxxxx) among eight: a bit at the bottom of each, summed into the
// top byte by one multiplication.
std::size_t Continuations8(std::uint64_t w) noexcept {
  const std::uint64_t marks = (w & ~(w << 1) & kHighBits) >> 7;
  return static_cast<std::size_t>((marks * 0x0101010101010101) >> 56);
}

bool IsBreak(char c) noexcept { return c == '\n' || IsSpaceOrTab(c); }

// A dash that stands as a word of its own: "—", "–", "―" or "-".
bool IsDash(std::string_view word) noexcept {
  return word == "-" || word == "\xE2\x80\x94" || word == "\xE2\x80\x93" || word == "\xE2\x80\x95";
}

// The same of a word in a code page whose bytes 0x80-0xFF are `upper`.
bool IsDash(std::string_view word, const CodePageChars& upper) noexcept {
  if (word.size() != 1) return false;
  const auto c = static_cast<unsigned char>(word[0]);
  if (c < 0x80) return c == '-';
  const char16_t u = upper[c - 0x80];
  return u == u'\u2014' || u == u'\u2013' || u == u'\u2015';
}

}  // namespace

std::size_t PageCut(std::string_view window, bool textGoesOn, BreakRule rule, TextUnit unit,
                    const CodePageChars* codePage) noexcept {
  if (rule == BreakRule::Exact || !textGoesOn) return window.size();
  if (unit != TextUnit::Byte) codePage = nullptr;
  std::size_t besideDash = 0;  // a break after a dash, taken only where there is no other
  for (std::size_t i = window.size(); i > 0;) {
    if (!IsBreak(window[i - 1])) {
      --i;
      continue;
    }
    if (unit == TextUnit::Byte && !codePage) return i;
    // The word before the blanks and line ends: a dash alone goes to the next page.
    std::size_t wordEnd = i;
    while (wordEnd > 0 && IsBlank(window[wordEnd - 1])) --wordEnd;
    std::size_t wordStart = wordEnd;
    while (wordStart > 0 && !IsBlank(window[wordStart - 1])) --wordStart;
    const std::string_view word = window.substr(wordStart, wordEnd - wordStart);
    if (wordEnd == 0 || !(codePage ? IsDash(word, *codePage) : IsDash(word))) return i;
    if (besideDash == 0) besideDash = i;
    i = wordStart;
  }
  if (besideDash != 0) return besideDash;
  // A word longer than a page: cut at the length, but not between a CR and its LF.
  if (window.size() > 1 && window.back() == '\r') return window.size() - 1;
  return window.size();
}

std::size_t CountUtf8Characters(std::string_view text) noexcept {
  return scan::CountUtf8Characters(text.data(), text.size());
}

PageCutter::PageCutter(ByteReader& text, std::size_t pageLength, BreakRule rule, TextUnit unit,
                       const CodePageChars* codePage)
    : text_(text),
      pageLength_(std::max<std::size_t>(pageLength, 1)),
      rule_(rule),
      unit_(unit),
      codePage_(unit == TextUnit::Byte ? codePage : nullptr),
      capacity_(pageLength_ > (SIZE_MAX - kChunk) / kLongestUtf8
                    ? SIZE_MAX
                    : pageLength_ * (unit == TextUnit::Utf8 ? kLongestUtf8 : 1) + kChunk),
      size_(std::min(capacity_, 4 * kChunk)),
      buffer_(std::make_unique_for_overwrite<char[]>(size_)) {}

bool PageCutter::Refill() {
  std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  if (end_ == size_) {  // a page longer than the buffer: it grows towards a page and a piece
    size_ = capacity_ / 2 < size_ ? capacity_ : 2 * size_;
    auto grown = std::make_unique_for_overwrite<char[]>(size_);
    std::memcpy(grown.get(), buffer_.get(), end_);
    buffer_ = std::move(grown);
  }
  const std::size_t n = text_.Read(buffer_.get() + end_, size_ - end_);
  end_ += n;
  return n != 0;
}

std::string_view PageCutter::Next() {
  for (;;) {
    const char* p = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    if (unit_ == TextUnit::Byte) {
      measuredBytes_ = measuredCharacters_ = std::min(pageLength_, available);
    } else {
      std::size_t bytes = measuredBytes_, characters = measuredCharacters_;
      // Eight bytes at a time while that cannot pass the page length, counting lead bytes;
      // then to the end of the character that this leaves cut, and on one by one.
      for (; characters + 8 <= pageLength_ && bytes + 8 <= available; bytes += 8)
        characters += 8 - Continuations8(Load8(p + bytes));
      while (bytes < available && utf8::IsContinuation(static_cast<unsigned char>(p[bytes]))) ++bytes;
      for (; characters < pageLength_ && bytes < available; ++characters)
        bytes += utf8::CharacterLength(static_cast<unsigned char>(p[bytes]));
      measuredBytes_ = bytes;
      measuredCharacters_ = characters;
    }
    // A full window is known once it is known whether text follows it.
    const bool full = measuredCharacters_ == pageLength_;
    if (textEnded_ || (full && measuredBytes_ < available)) break;
    textEnded_ = !Refill();
  }
  const std::string_view window(buffer_.get() + begin_, measuredBytes_);
  const std::size_t cut = PageCut(window, measuredBytes_ < end_ - begin_, rule_, unit_, codePage_);
  characters_ = unit_ == TextUnit::Byte || cut == window.size()
                    ? measuredCharacters_ - (window.size() - cut)
                    : measuredCharacters_ - CountUtf8Characters(window.substr(cut));
  begin_ += cut;
  measuredBytes_ -= cut;
  measuredCharacters_ -= characters_;
  return window.substr(0, cut);
}

std::uint64_t CountPages(ByteReader& text, std::size_t pageLength, BreakRule rule, TextUnit unit,
                         const CodePageChars* codePage) {
  std::uint64_t pages = 0;
  {
    PageCutter cutter(text, pageLength, rule, unit, codePage);
    while (!cutter.Next().empty()) ++pages;
  }
  text.Rewind();
  return pages;
}

}  // namespace folian
