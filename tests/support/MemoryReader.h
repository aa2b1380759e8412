#pragma once
// A book held in memory, for the tests and the benchmark: a ByteReader over bytes that
// outlive it, sliced into parts as a file is.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "ByteReader.h"

namespace folian {

class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::string_view bytes) noexcept : bytes_(bytes) {}
  std::size_t Read(char* buffer, std::size_t max) override;
  void Rewind() override { pos_ = 0; }
  std::optional<std::uint64_t> Size() override { return bytes_.size(); }
  std::unique_ptr<ByteReader> Slice(std::uint64_t from, std::uint64_t to) override;

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace folian
