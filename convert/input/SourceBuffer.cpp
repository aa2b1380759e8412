#include "SourceBuffer.h"

#include <cstring>

namespace folian {

bool SourceBuffer::Refill(ByteReader& source) {
  const std::size_t kept = end - begin;
  std::memmove(bytes.get(), bytes.get() + begin, kept);
  // Moves on by the bytes dropped from the front, so it must come before `begin` is cleared.
  offset += begin;
  begin = 0;
  end = kept;
  const std::size_t n = source.Read(reinterpret_cast<char*>(bytes.get()) + kept, kSourceBufferSize - kept);
  end += n;
  return n != 0;
}

}  // namespace folian
