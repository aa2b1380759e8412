#pragma once
// UTF-8 brought to Windows-1251, or to the KOI8-R of WML pages, checked strictly on the
// way.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ByteReader.h"
#include "SourceBuffer.h"

namespace folian {

// Decodes strict UTF-8 to Windows-1251: one byte per character, "?" for a character
// that Windows-1251 lacks, a byte order mark at the very start dropped. Or, for WML
// pages, to the KOI8-R byte that each character becomes there (WmlPageByte): what
// Windows-1251 has as from a Windows-1251 book, and KOI8-R's box drawing and signs as
// well. Overlong forms,
// surrogates, code points above U+10FFFF, stray continuation bytes and a sequence cut
// off by the end of the file throw EMalformedUTF8. A NUL byte ends the book's text, so
// decoding stops after it and the bytes behind it are never looked at.
class UTF8Reader final : public ByteReader {
 public:
  enum class Output { Windows1251, WmlPage };
  explicit UTF8Reader(ByteReader& source, Output output = Output::Windows1251);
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
  UTF8Reader(std::unique_ptr<ByteReader> slice, std::uint64_t offset, Output output);
  std::size_t Decode(unsigned char* out, std::size_t max);

  std::unique_ptr<ByteReader> ownSource_;  // a slice of a part; null otherwise
  ByteReader& source_;
  Output output_;
  std::uint64_t startOffset_ = 0;  // the file offset of the source's first byte
  SourceBuffer in_;
  bool textEnded_ = false;  // the NUL byte has been delivered
  bool sawMultiByte_ = false;
};

}  // namespace folian
