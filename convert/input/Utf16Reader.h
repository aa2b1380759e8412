#pragma once
// UTF-16 brought to Windows-1251, through UTF-8.
#include <cstddef>
#include <optional>

#include "ByteReader.h"
#include "Utf16ToUtf8Reader.h"
#include "Utf8Reader.h"

namespace folian {

// A UTF-16 book brought to Windows-1251: its UTF-8 through a UTF8Reader, which maps the
// characters, marks those that Windows-1251 lacks and drops the byte order mark, as it
// does for a UTF-8 book. The errors are UTF16ToUTF8Reader's, at the file's offsets.
class UTF16Reader final : public ByteReader {
 public:
  explicit UTF16Reader(ByteReader& source) : utf8_(source), windows1251_(utf8_) {}
  std::size_t Read(char* buffer, std::size_t max) override { return windows1251_.Read(buffer, max); }
  void Rewind() override { windows1251_.Rewind(); }
  std::optional<scan::TextTally> CountText() override { return windows1251_.CountText(); }

 private:
  UTF16ToUTF8Reader utf8_;
  UTF8Reader windows1251_;
};

}  // namespace folian
