/*
 * Reads a piece, then recodes it within the caller's own buffer.
 */
#include "RecodingReader.h"

namespace folian {

std::size_t RecodingReader::Read(char* buffer, std::size_t max) {
  const std::size_t n = source_.Read(buffer, max);
  RecodeInPlace(map_, buffer, n);
  return n;
}

}  // namespace folian
