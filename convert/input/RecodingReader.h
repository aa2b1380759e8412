#pragma once
// A single-byte code page brought to Windows-1251 byte by byte.
#include <cstddef>

#include "ByteReader.h"
#include "Russiancodetables.h"

namespace folian {

// Recodes every byte of `source` with a 256-entry map (kDOSToWin, kKOIToWin).
class RecodingReader final : public ByteReader {
 public:
  RecodingReader(ByteReader& source, const ByteMap& map) noexcept : source_(source), map_(map) {}
  std::size_t Read(char* buffer, std::size_t max) override;
  void Rewind() override { source_.Rewind(); }

 private:
  ByteReader& source_;
  const ByteMap& map_;
};

}  // namespace folian
