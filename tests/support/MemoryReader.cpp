/*
 * Serves bytes held in memory, in successive pieces or as slices.
 */
#include "MemoryReader.h"

#include <algorithm>
#include <cstring>

namespace folian {

std::unique_ptr<ByteReader> MemoryReader::Slice(std::uint64_t from, std::uint64_t to) {
  // Offsets count from the first byte, not from pos_; `to` is exclusive.
  return std::make_unique<MemoryReader>(bytes_.substr(from, to - from));
}

std::size_t MemoryReader::Read(char* buffer, std::size_t max) {
  // Zero once everything is read, which ends a caller's loop.
  const std::size_t n = std::min(max, bytes_.size() - pos_);
  std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

}  // namespace folian
