#pragma once
// The encodings a book may be in, the failures of reading one, and the reader that
// brings each to Windows-1251 (MakeDecodingReader), so that every book takes the one
// path of the conversion run. Each reader streams: it holds a piece of the book at a
// time, never the whole of it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ByteReader.h"
#include "Exceptions.h"

namespace folian {

// UTF16: little- or big-endian by the byte order mark, little-endian (as Windows writes
// it) without one.
enum class Encoding { Windows1251, CP866, KOI8R, UTF8, UTF16 };

// How the encoding is named to the user: "Windows-1251", "CP866", "KOI8-R", "UTF-8",
// "UTF-16".
std::string_view EncodingName(Encoding encoding) noexcept;

// A book that breaks the rules of its encoding, named in the message with the offset,
// which counts bytes of the file from 0.
class EMalformedText : public Exception {
 public:
  EMalformedText(std::string_view encoding, std::uint64_t offset)
      : Exception("Malformed " + std::string(encoding) + " at byte offset " + std::to_string(offset)),
        offset_(offset) {}
  std::uint64_t Offset() const noexcept { return offset_; }

 private:
  std::uint64_t offset_;
};

// A book that is not well-formed UTF-8; the offset points at the first byte of the
// sequence that breaks the rules.
class EMalformedUTF8 : public EMalformedText {
 public:
  explicit EMalformedUTF8(std::uint64_t offset) : EMalformedText("UTF-8", offset) {}
};

// A book that is not well-formed UTF-16: an unpaired surrogate, or an odd byte at the
// end. The offset points at the first byte of the bad unit (of the high surrogate,
// where its pair is missing).
class EMalformedUTF16 : public EMalformedText {
 public:
  explicit EMalformedUTF16(std::uint64_t offset) : EMalformedText("UTF-16", offset) {}
};

// A book that the `auto` choice will not read: UTF-32, or what looks like UTF-16 without
// a byte order mark. The message says which, and how the book can be read.
class EUnreadableEncoding : public Exception {
 public:
  using Exception::Exception;
};

// A reader that brings `source` to Windows-1251; null for Windows-1251 itself.
std::unique_ptr<ByteReader> MakeDecodingReader(Encoding encoding, ByteReader& source);

}  // namespace folian
