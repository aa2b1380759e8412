#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ByteScan.h"

namespace folian {

// Where a book's bytes come from: a file, or memory.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to `max` bytes; 0 only at the end.
  virtual std::size_t Read(char* buffer, std::size_t max) = 0;
  // Starts again from the first byte.
  virtual void Rewind() = 0;

  // For a pass split between threads: the number of bytes, where they can be read from
  // any offset (see Slice); nullopt where they can only be read in order (a pipe).
  virtual std::optional<std::uint64_t> Size() { return std::nullopt; }
  // A reader of bytes [from, to) with a position of its own, usable on another thread
  // while this reader and other slices are used. Only where Size() has a value.
  virtual std::unique_ptr<ByteReader> Slice(std::uint64_t from, std::uint64_t to);

  // `count` readers that give, one after another, what this reader gives, each usable
  // on a thread of its own; empty where that cannot be done or the bytes are fewer than
  // `smallest`. Cut where Size and Slice allow; a decoder cuts its source at characters.
  virtual std::vector<std::unique_ptr<ByteReader>> Parts(std::size_t count, std::uint64_t smallest);

  // What Read would give from here on, tallied without being given, for a book's first
  // pass; throws what Read would throw. Leaves the reader at its end. Nullopt where
  // counting is no quicker than reading (the caller then reads); a decoder can count
  // characters without producing them.
  virtual std::optional<scan::TextTally> CountText() { return std::nullopt; }
};

// Books smaller than this are read in one piece: a thread for a part costs more.
constexpr std::uint64_t kReadInPartsFrom = 4 << 20;

// Runs `read(k)` for each k from 0 to count - 1, all at once: k = 0 on the calling
// thread, every other k on a thread of its own. Returns what each call threw (null
// where it threw nothing), once all are done.
std::vector<std::exception_ptr> ReadPartsAtOnce(std::size_t count, const std::function<void(std::size_t k)>& read);

}  // namespace folian
