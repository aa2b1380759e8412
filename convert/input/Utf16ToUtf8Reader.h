#pragma once
// UTF-16 brought to UTF-8, for the UTF-8 readers to take on.
#include <array>
#include <cstddef>

#include "ByteReader.h"
#include "SourceBuffer.h"

namespace folian {

// Brings UTF-16 to UTF-8: little- or big-endian by the byte order mark, which comes out
// as the UTF-8 mark (and is dropped there, as a UTF-8 book's is); little-endian without
// one. A surrogate pair is one character. An unpaired surrogate or an odd byte at the
// end throws EMalformedUTF16 with its offset in the file. A U+0000 character ends the
// book's text: it comes out as a NUL byte, and nothing after it is looked at. Hands out
// whole characters when `max` is at least 4.
class UTF16ToUTF8Reader final : public ByteReader {
 public:
  explicit UTF16ToUTF8Reader(ByteReader& source) : source_(source) {}
  std::size_t Read(char* buffer, std::size_t max) override;
  void Rewind() override;

 private:
  ByteReader& source_;
  SourceBuffer in_;  // a unit cut by a read, or a high surrogate whose pair is to come, waits here
  bool bigEndian_ = false;
  bool textEnded_ = false;                  // U+0000 or the end of the file has been met
  std::array<unsigned char, 4> pending_{};  // a character that did not fit in a read
  std::size_t pendingBegin_ = 0, pendingEnd_ = 0;
};

}  // namespace folian
