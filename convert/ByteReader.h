#pragma once
#include <cstddef>

namespace folian {

// Where a book's bytes come from: a file, or memory.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to `max` bytes; 0 only at the end.
  virtual std::size_t Read(char* buffer, std::size_t max) = 0;
  // Starts again from the first byte.
  virtual void Rewind() = 0;
};

}  // namespace folian
