#pragma once
// UTF-16 brought to Windows-1251, or to the KOI8-R of WML pages, through UTF-8.
#include <cstddef>
#include <optional>

#include "ByteReader.h"
#include "Utf16ToUtf8Reader.h"
#include "Utf8Reader.h"

namespace folian {

// A UTF-16 book brought to Windows-1251 (or to a WML page's KOI8-R): its UTF-8 through a
// UTF8Reader, which maps the characters, marks those that it lacks and drops the byte
// order mark, as it does for a UTF-8 book. The errors are UTF16ToUTF8Reader's, at the
// file's offsets.
class UTF16Reader final : public ByteReader {
 public:
  explicit UTF16Reader(ByteReader& source, UTF8Reader::Output output = UTF8Reader::Output::Windows1251)
      : utf8_(source), decoded_(utf8_, output) {}
  std::size_t Read(char* buffer, std::size_t max) override { return decoded_.Read(buffer, max); }
  void Rewind() override { decoded_.Rewind(); }
  std::optional<scan::TextTally> CountText() override { return decoded_.CountText(); }

 private:
  UTF16ToUTF8Reader utf8_;
  UTF8Reader decoded_;
};

}  // namespace folian
