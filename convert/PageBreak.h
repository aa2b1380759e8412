#pragma once
// Where one page of the joined book text ends and the next begins.
//
// `Exact` cuts every page at the page length, wherever that falls. `Words` ends a page
// after the last line end or blank (space, tab) within the page length, so that no word
// is cut; only a page without one, a word longer than a page, is cut at the length (and
// then before a CR whose LF would fall on the next page). The last page takes what is
// left. Either way the pages, joined, are the whole text, and none is longer than the
// page length. A character is a byte of single-byte text, or a code point of UTF-8.
// In UTF-8 text (the pages that show the book's paragraphs) `Words` also keeps a dash
// that stands alone with the word after it, so that no page ends "...she asked. —": the
// page ends before the dash instead, unless the dash is its only break. Single-byte text
// (the WML pages' KOI8-R) is cut at its last break, as it always was; text of a code page
// whose characters are given (the pages in UTF-8, cut before they are brought to it) is
// cut where its UTF-8 would be.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ByteReader.h"

namespace folian {

enum class BreakRule { Exact, Words };
enum class TextUnit { Byte, Utf8 };

// How many bytes of `window` the page takes. `window` holds the next page-length
// characters of the joined text, or all that is left when that is less; `textGoesOn`
// tells whether more text follows it. Blanks and line ends are ASCII, so a cut after
// one never falls inside a UTF-8 character. `codePage`, for text of bytes only: the
// characters of its bytes 0x80-0xFF, which the pages show in UTF-8.
using CodePageChars = std::array<char16_t, 128>;
std::size_t PageCut(std::string_view window, bool textGoesOn, BreakRule rule, TextUnit unit = TextUnit::Byte,
                    const CodePageChars* codePage = nullptr) noexcept;

// Characters (code points) in well-formed UTF-8.
std::size_t CountUtf8Characters(std::string_view text) noexcept;

// Cuts a joined text, read a piece at a time from a reader, into pages. The reader must
// hand out whole characters when there is room for four bytes (UnicodeText does), and
// outlive the cutter. Holds at most one page and a piece of the text ahead, and no more
// than the text where it is shorter than a page.
class PageCutter {
 public:
  PageCutter(ByteReader& text, std::size_t pageLength, BreakRule rule, TextUnit unit,
             const CodePageChars* codePage = nullptr);

  // The next page's text, valid until the next call; empty after the last page.
  std::string_view Next();
  // The characters of the page that Next returned last.
  std::size_t Characters() const noexcept { return characters_; }

 private:
  bool Refill();

  ByteReader& text_;
  std::size_t pageLength_;
  BreakRule rule_;
  TextUnit unit_;
  const CodePageChars* codePage_;
  std::size_t capacity_;  // the most the buffer grows to: a page and a piece
  std::size_t size_;      // of the buffer
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the text read and not yet handed out
  // How far ahead of begin_ the characters have been counted: bytes, and the characters
  // they hold, never more than a page length.
  std::size_t measuredBytes_ = 0, measuredCharacters_ = 0;
  bool textEnded_ = false;
  std::size_t characters_ = 0;
};

// The pages that PageCutter gives for the text from where it stands; reads it to its end,
// then rewinds it.
std::uint64_t CountPages(ByteReader& text, std::size_t pageLength, BreakRule rule, TextUnit unit,
                         const CodePageChars* codePage = nullptr);

}  // namespace folian
