#pragma once
// A zip archive written entry by entry through minizip, its bytes handed on in order to
// whoever writes the file, so that no more than one entry is ever held in memory.
// Minizip goes back to an entry's header to put its sizes and CRC there once the entry
// is written: the entry's bytes are kept until it is closed, all before it handed on.
// Every entry carries one fixed time, so the same entries make the same bytes.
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

class ZipArchive {
 public:
  // The archive that `name` (as messages show it) is to hold, going out through `append`;
  // its entries dated `time`.
  ZipArchive(std::function<void(std::string_view bytes)> append, UtcTime time, std::string name);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // An entry `name`, deflated or stored as it stands; then its bytes, and its end.
  void StartEntry(const std::string& name, bool deflate);
  void Write(std::string_view bytes);
  void EndEntry();
  // The archive's directory after the last entry.
  void Finish();

  // Without its large-file extension a zip holds no more than this.
  static constexpr std::uint64_t kMostBytes = 0xFFFFFFFFu;

 private:
  class Stream;
  void Check(int result);

  std::unique_ptr<Stream> stream_;
  void* zip_ = nullptr;
  std::uint32_t dosTime_;
  std::string name_;
};

}  // namespace folian
