/*
 * Cuts a reader's bytes into ranges for several threads and runs the reads together, handing their
 * failures back to the caller.
 */
#include "ByteReader.h"

#include <thread>

#include "Exceptions.h"
#include "Os.h"

namespace folian {

std::unique_ptr<ByteReader> ByteReader::Slice(std::uint64_t, std::uint64_t) { return nullptr; }

std::vector<std::unique_ptr<ByteReader>> ByteReader::Parts(std::size_t count, std::uint64_t smallest) {
  std::vector<std::unique_ptr<ByteReader>> parts;
  const std::optional<std::uint64_t> size = Size();
  if (!size || count < 2 || *size < smallest) return parts;
  // Neighbours share a bound, so no byte is lost or doubled: 10 bytes in 3 parts give [0, 3), [3,
  // 6), [6, 10).
  for (std::uint64_t k = 0; k < count; ++k) parts.push_back(Slice(*size * k / count, *size * (k + 1) / count));
  return parts;
}

std::vector<std::exception_ptr> ReadPartsAtOnce(std::size_t count, const std::function<void(std::size_t k)>& read) {
  std::vector<std::exception_ptr> failures(count);
  auto run = [&](std::size_t k) {
    try {
      read(k);
    } catch (...) {
      // Each k writes only its own slot, so the threads need no lock.
      failures[k] = std::current_exception();
    }
  };
  {
    // Leaving this block joins the threads, so `failures` is complete before it is returned.
    std::vector<std::jthread> threads;
    for (std::size_t k = 1; k < count; ++k)
      threads.push_back(StartThread<std::jthread>([&run, k] {
        os::TakeNoStopsOnThisThread();
        run(k);
      }));
    if (count > 0) run(0);
  }
  return failures;
}

}  // namespace folian
