#pragma once
// A zip archive written entry by entry through minizip, its bytes handed on in order to
// whoever writes the file, so that no more than one entry is ever held in memory.
// Minizip goes back to an entry's header to put its sizes and CRC there once the entry
// is written: the entry's bytes are kept until it is closed, all before it handed on.
// A stored entry whose size and CRC are known before it is written (an image, read once
// for them) goes out as it is written instead, its header bearing them from the start;
// what minizip writes there at its close is checked to be the same.
// Every entry carries one fixed time, so the same entries make the same bytes. The zip is
// always one without its large-file extension (ZIP64), which not every reader takes: an
// archive that would need it, by its size, an entry's size or its count of entries,
// fails instead, with a message that says why.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace folian {

// A moment in UTC, from its seconds since 1970-01-01 by the proleptic Gregorian calendar.
struct UtcTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
UtcTime UtcTimeOf(std::int64_t seconds) noexcept;

// What a zip without its large-file extension holds at most: the archive's bytes and an
// entry's, below the value that says "look in the extension", and its entries, below
// the count that does. Smaller limits are for tests.
struct ZipLimits {
  std::uint64_t bytes = 0xFFFFFFFEu;
  std::uint64_t entries = 0xFFFEu;
};

class ZipArchive {
 public:
  // The archive that `name` (as messages show it) is to hold, going out through `append`;
  // its entries dated `time`.
  ZipArchive(std::function<void(std::string_view bytes)> append, UtcTime time, std::string name, ZipLimits limits = {});
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // An entry `name`, deflated or stored as it stands; then its bytes, and its end.
  void StartEntry(const std::string& name, bool deflate);
  // A stored entry `name` of `size` bytes whose CRC-32 is `crc`, handed on as it is
  // written: only its header is kept. Bytes that are not those given (by their count or
  // their CRC) fail, and the archive with them.
  void StartStoredEntry(const std::string& name, std::uint64_t size, std::uint32_t crc);
  void Write(std::string_view bytes);
  void EndEntry();
  // The archive's directory after the last entry.
  void Finish();

 private:
  class Stream;
  void CountEntry();
  void Check(int result);
  [[noreturn]] void TooLarge(bool entry) const;
  [[noreturn]] void NotAsGiven() const;

  std::unique_ptr<Stream> stream_;
  void* zip_ = nullptr;
  std::uint32_t dosTime_;
  std::string name_;
  ZipLimits limits_;
  std::uint64_t entries_ = 0, entryBytes_ = 0;
  std::string entry_;
  bool known_ = false;  // the entry's size and CRC were given
  std::uint64_t knownSize_ = 0;
};

}  // namespace folian
