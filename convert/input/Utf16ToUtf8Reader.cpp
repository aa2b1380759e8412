#include "Utf16ToUtf8Reader.h"

#include <cstdint>
#include <cstring>

#include "Encodings.h"
#include "Utf8.h"

namespace folian {

void UTF16ToUTF8Reader::Rewind() {
  source_.Rewind();
  in_.Restart(0);
  bigEndian_ = textEnded_ = false;
  pendingBegin_ = pendingEnd_ = 0;
}

std::size_t UTF16ToUTF8Reader::Read(char* buffer, std::size_t max) {
  auto* const out = reinterpret_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  // The rest of a character that the last read had no room for.
  while (done < max && pendingBegin_ < pendingEnd_) out[done++] = pending_[pendingBegin_++];
  while (done < max && !textEnded_) {
    const unsigned char* const start = in_.bytes.get();
    const unsigned char* p = start + in_.begin;
    const unsigned char* const end = start + in_.end;
    auto offset = [&](const unsigned char* at) { return in_.offset + static_cast<std::uint64_t>(at - start); };
    // FE FF at the start is the big-endian mark; anything else is read little-endian,
    // FF FE (the little-endian mark) among it.
    if (offset(p) == 0 && end - p >= 2) bigEndian_ = p[0] == 0xFE && p[1] == 0xFF;
    const unsigned high = bigEndian_ ? 0 : 1;
    auto unit = [high](const unsigned char* at) { return static_cast<char32_t>((at[high] << 8) | at[1 - high]); };
    bool full = false;
    while (end - p >= 2) {
      char32_t c = unit(p);
      std::size_t units = 1;
      if (c >= 0xD800 && c < 0xE000) {
        if (c >= 0xDC00) throw EMalformedUTF16(offset(p));  // a low surrogate with no high one before it
        if (end - p < 4) break;                             // its pair is in the next piece, or missing
        const char32_t low = unit(p + 2);
        if (low < 0xDC00 || low >= 0xE000) throw EMalformedUTF16(offset(p));
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        units = 2;
      }
      const utf8::Code code = utf8::Encode(c);
      const std::size_t size = code.size;
      if (size > max - done) {
        if (done != 0) {  // whole characters only, while the read has room for one
          full = true;
          break;
        }
        // Not even one character fits: the rest of it goes out with the next read.
        std::memcpy(pending_.data(), code.bytes.data(), size);
        pendingBegin_ = max;
        pendingEnd_ = size;
        std::memcpy(out, code.bytes.data(), max);
        done = max;
      } else {
        std::memcpy(out + done, code.bytes.data(), size);
        done += size;
      }
      p += 2 * units;
      if (c == 0) {  // the end of the book's text
        textEnded_ = true;
        break;
      }
      if (done == max) break;
    }
    in_.begin = static_cast<std::size_t>(p - start);
    if (full || textEnded_ || done == max) break;
    // What is left in the buffer is less than the next character needs.
    if (!in_.Refill(source_)) {
      if (in_.begin != in_.end) throw EMalformedUTF16(in_.offset + in_.begin);  // an odd byte, or a lone high surrogate
      textEnded_ = true;
    }
  }
  return done;
}

}  // namespace folian
