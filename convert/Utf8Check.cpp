/*
 * Measures a single character with the header's inline checks, and hands whole runs to the active
 * SIMD kernel.
 */
#include "Utf8Check.h"

#include "Kernels.h"

namespace folian {

std::size_t WellFormedUtf8Length(std::string_view bytes) noexcept {
  if (bytes.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (p[0] < 0x80) return 1;
  if (!utf8::SequenceStartsWell(p, bytes.size())) return 0;
  const std::size_t length = utf8::AnnouncedLength(p[0]);
  // A cut sequence passes the check above: E2 82 alone is right so far but announces 3 bytes, so
  // gives 0.
  return length <= bytes.size() ? length : 0;
}

bool utf8::CheckAndCount(const unsigned char* p, std::size_t n, unsigned char before, RunCount& count) noexcept {
  return simd::Active().checkAndCount(p, n, before, count);
}

}  // namespace folian
