#include "ByteReader.h"

namespace folian {

std::unique_ptr<ByteReader> ByteReader::Slice(std::uint64_t, std::uint64_t) { return nullptr; }

std::vector<std::unique_ptr<ByteReader>> ByteReader::Parts(std::size_t count, std::uint64_t smallest) {
  std::vector<std::unique_ptr<ByteReader>> parts;
  const std::optional<std::uint64_t> size = Size();
  if (!size || count < 2 || *size < smallest) return parts;
  for (std::uint64_t k = 0; k < count; ++k) parts.push_back(Slice(*size * k / count, *size * (k + 1) / count));
  return parts;
}

}  // namespace folian
