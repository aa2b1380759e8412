#pragma once
// The `auto` choice of a book's encoding, from its bytes.
#include <string_view>

#include "ByteReader.h"
#include "Encodings.h"

namespace folian {

// What the `auto` choice found in a book.
struct DetectedEncoding {
  Encoding encoding = Encoding::Windows1251;
  // Empty where the book's bytes told the encoding; else why it is only a guess.
  std::string_view guess;
};

// The `auto` choice. A byte order mark decides first: UTF-32's is refused
// (EUnreadableEncoding), UTF-16's chooses UTF-16, UTF-8's UTF-8. A book whose first
// bytes hold zero bytes at every other place, as UTF-16 without a mark does, is refused
// too. Else, up to a NUL byte (as the book's text goes):
// - well-formed UTF-8 with at least one multi-byte character is UTF-8, and pure ASCII
//   is Windows-1251 (every code page reads it alike);
// - a book whose non-ASCII characters are at least two thirds well-formed UTF-8
//   sequences (counted over its first 64 Ki of them) is UTF-8 all the same, so that
//   decoding it names the offset of its first bad byte: a single-byte Russian text
//   hardly ever makes a well-formed multi-byte sequence;
// - otherwise one of the code pages that kEncodings has the choice weigh (Windows-1251,
//   CP866, KOI8-R, KOI8-U, ISO-8859-5, MacCyrillic), by the letters of its first 4096
//   bytes 0x80-0xFF (JudgeCodePage, CodePageGuess.h): Windows-1251, as a guess, where
//   they do not tell.
// Reads the book a piece at a time (a well-formed one through once, a large one in two
// parts at once), never more than a piece of it at a time, and rewinds it.
DetectedEncoding DetectEncoding(ByteReader& book);

// Whether a book whose first bytes are `head` may hold zero bytes in its text, as the
// `auto` choice reads it: one that starts with a byte order mark of UTF-16 or UTF-32, or
// looks like UTF-16 without one. Any other book's text ends at its first zero byte.
bool MayHoldZeroBytes(std::string_view head) noexcept;

}  // namespace folian
