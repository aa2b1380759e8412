#pragma once
// Books in other encodings, brought to Windows-1251 while they are read, so that every
// book takes the one path of the conversion run. Each reader streams: it holds a
// piece of the book at a time, never the whole of it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ByteReader.h"
#include "Exceptions.h"
#include "Russiancodetables.h"

namespace folian {

// UTF16: little- or big-endian by the byte order mark, little-endian (as Windows writes
// it) without one.
enum class Encoding { Windows1251, CP866, KOI8R, UTF8, UTF16 };

// How the encoding is named to the user: "Windows-1251", "CP866", "KOI8-R", "UTF-8",
// "UTF-16".
std::string_view EncodingName(Encoding encoding) noexcept;

// A book that is not well-formed UTF-8; the offset counts bytes of the file from 0
// and points at the first byte of the sequence that breaks the rules.
class EMalformedUTF8 : public Exception {
 public:
  explicit EMalformedUTF8(std::uint64_t offset)
      : Exception("Malformed UTF-8 at byte offset " + std::to_string(offset)), offset_(offset) {}
  std::uint64_t Offset() const noexcept { return offset_; }

 private:
  std::uint64_t offset_;
};

// A book that is not well-formed UTF-16: an unpaired surrogate, or an odd byte at the
// end. The offset counts bytes of the file from 0 and points at the first byte of the
// bad unit (of the high surrogate, where its pair is missing).
class EMalformedUTF16 : public Exception {
 public:
  explicit EMalformedUTF16(std::uint64_t offset)
      : Exception("Malformed UTF-16 at byte offset " + std::to_string(offset)), offset_(offset) {}
  std::uint64_t Offset() const noexcept { return offset_; }

 private:
  std::uint64_t offset_;
};

// A book that the `auto` choice will not read: UTF-32, or what looks like UTF-16 without
// a byte order mark. The message says which, and how the book can be read.
class EUnreadableEncoding : public Exception {
 public:
  using Exception::Exception;
};

// Recodes every byte of `source` with a 256-entry map (kDOSToWin, kKOIToWin).
class RecodingReader final : public ByteReader {
 public:
  RecodingReader(ByteReader& source, const ByteMap& map) noexcept : source_(source), map_(map) {}
  std::size_t Read(char* buffer, std::size_t max) override;
  void Rewind() override { source_.Rewind(); }

 private:
  ByteReader& source_;
  const ByteMap& map_;
};

// Decodes strict UTF-8 to Windows-1251: one byte per character, "?" for a character
// that Windows-1251 lacks, a byte order mark at the very start dropped. Overlong forms,
// surrogates, code points above U+10FFFF, stray continuation bytes and a sequence cut
// off by the end of the file throw EMalformedUTF8. A NUL byte ends the book's text, so
// decoding stops after it and the bytes behind it are never looked at.
class UTF8Reader final : public ByteReader {
 public:
  explicit UTF8Reader(ByteReader& source);
  std::size_t Read(char* buffer, std::size_t max) override;
  void Rewind() override;
  // Cuts the source at characters' starts near equal shares; each part decodes its
  // slice and reports errors at the file's offsets.
  std::vector<std::unique_ptr<ByteReader>> Parts(std::size_t count, std::uint64_t smallest) override;
  // Checks and counts the characters without decoding them (utf8::CheckAndCount), many
  // bytes at a time where the processor allows it.
  std::optional<scan::TextTally> CountText() override;

  // Whether the bytes decoded so far held a character of more than a byte (CountText
  // tells it in its tally).
  bool SawMultiByteCharacter() const noexcept { return sawMultiByte_; }

 private:
  // Decodes `slice`, which starts at `offset` of the file.
  UTF8Reader(std::unique_ptr<ByteReader> slice, std::uint64_t offset);
  std::size_t Decode(unsigned char* out, std::size_t max);
  bool Refill();

  std::unique_ptr<ByteReader> ownSource_;  // a slice of a part; null otherwise
  ByteReader& source_;
  std::uint64_t startOffset_ = 0;  // the file offset of the source's first byte
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the bytes not yet decoded are buffer_[begin_, end_)
  std::uint64_t bufferOffset_ = 0;   // the file offset of buffer_[0]
  bool textEnded_ = false;           // the NUL byte has been delivered
  bool sawMultiByte_ = false;
};

// Brings UTF-16 to UTF-8, for the UTF-8 readers to take on: little- or big-endian by
// the byte order mark, which comes out as the UTF-8 mark (and is dropped there, as a
// UTF-8 book's is); little-endian without one. A surrogate pair is one character. An
// unpaired surrogate or an odd byte at the end throws EMalformedUTF16 with its offset
// in the file. A U+0000 character ends the book's text: it comes out as a NUL byte, and
// nothing after it is looked at. Hands out whole characters when `max` is at least 4.
class UTF16ToUTF8Reader final : public ByteReader {
 public:
  explicit UTF16ToUTF8Reader(ByteReader& source);
  std::size_t Read(char* buffer, std::size_t max) override;
  void Rewind() override;

 private:
  bool Refill();

  ByteReader& source_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the bytes not yet decoded are buffer_[begin_, end_)
  std::uint64_t bufferOffset_ = 0;   // the file offset of buffer_[0]
  bool bigEndian_ = false;
  bool textEnded_ = false;                  // U+0000 or the end of the file has been met
  std::array<unsigned char, 4> pending_{};  // a character that did not fit in a read
  std::size_t pendingBegin_ = 0, pendingEnd_ = 0;
};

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
// - otherwise Windows-1251, KOI8-R or CP866 by the letters of its first 4096 bytes
//   0x80-0xFF (JudgeCodePage, CodePageGuess.h): Windows-1251, as a guess, where they do
//   not tell.
// Reads the book a piece at a time (a well-formed one through once, a large one in two
// parts at once), never more than a piece of it at a time, and rewinds it.
DetectedEncoding DetectEncoding(ByteReader& book);

// A reader that brings `source` to Windows-1251; null for Windows-1251 itself.
std::unique_ptr<ByteReader> MakeDecodingReader(Encoding encoding, ByteReader& source);

}  // namespace folian
