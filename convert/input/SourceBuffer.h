#pragma once
// The piece of a source that a decoder holds: what it has read and not yet decoded,
// and where that stands in the file, so that errors name the file's offsets.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ByteReader.h"

namespace folian {

// How many bytes of its source a decoder holds at a time.
inline constexpr std::size_t kSourceBufferSize = 256 * 1024;

struct SourceBuffer {
  explicit SourceBuffer(std::uint64_t startOffset = 0)
      : bytes(std::make_unique_for_overwrite<unsigned char[]>(kSourceBufferSize)), offset(startOffset) {}

  // Moves the bytes not yet decoded (a character, or a unit, cut by the end of the last
  // piece) to the front, where the next read completes them, and reads more of `source`
  // behind them. False when the source has no more.
  bool Refill(ByteReader& source);
  // Empty again, the next byte read standing at `startOffset` of the file.
  void Restart(std::uint64_t startOffset) noexcept {
    begin = end = 0;
    offset = startOffset;
  }

  std::unique_ptr<unsigned char[]> bytes;
  std::size_t begin = 0, end = 0;  // the bytes not yet decoded are bytes[begin, end)
  std::uint64_t offset = 0;        // the file offset of bytes[0]
};

}  // namespace folian
