#include "ZipArchive.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "Exceptions.h"

namespace folian {

UtcTime UtcTimeOf(std::int64_t seconds) noexcept {
  std::int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) rest += 86400, --days;
  // The civil date of a day count, by 400-year eras that begin on 1 March.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  UtcTime time;
  time.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  time.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2));
  time.hour = static_cast<int>(rest / 3600);
  time.minute = static_cast<int>(rest / 60 % 60);
  time.second = static_cast<int>(rest % 60);
  return time;
}

namespace {

// The time as a zip entry keeps it, in MS-DOS's form: from 1980 to 2107, in steps of two
// seconds; a time outside them is taken to the nearer end.
std::uint32_t DosTime(const UtcTime& time) noexcept {
  if (time.year < 1980) return (1u << 21) | (1u << 16);
  if (time.year > 2107) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  return (static_cast<std::uint32_t>(time.year - 1980) << 25) | (static_cast<std::uint32_t>(time.month) << 21) |
         (static_cast<std::uint32_t>(time.day) << 16) | (static_cast<std::uint32_t>(time.hour) << 11) |
         (static_cast<std::uint32_t>(time.minute) << 5) | static_cast<std::uint32_t>(time.second / 2);
}

}  // namespace

// Minizip's file: the bytes from the start of the entry being written on, kept until the
// entry is closed; minizip may go back among them, never before them. An entry passed on
// keeps only a copy of its header, which minizip may write again but only as it stands.
class ZipArchive::Stream {
 public:
  Stream(std::function<void(std::string_view)> append, std::uint64_t mostBytes)
      : append_(std::move(append)), mostBytes_(mostBytes) {}

  // Everything kept goes out: minizip goes back no further.
  void HandOn() {
    append_(kept_);
    handedOn_ += kept_.size();
    kept_.clear();
    header_.clear();
    passing_ = false;
  }
  // The entry begun, of which only its header is kept yet, goes out with `values` put at
  // `at` among the header's bytes, and its bytes from here on go out as they are written.
  // False where the header kept has no room for them there.
  bool PassOn(std::size_t at, std::string_view values) {
    if (passing_ || at_ != handedOn_ + kept_.size() || at > kept_.size() || values.size() > kept_.size() - at)
      return false;
    kept_.replace(at, values.size(), values);
    std::string header = kept_;
    const std::uint64_t headerAt = handedOn_;
    HandOn();
    header_ = std::move(header);
    headerAt_ = headerAt;
    passing_ = true;
    return true;
  }
  // Nothing more goes out: the archive is given up.
  void GiveUp() noexcept { givenUp_ = true; }

  bool TooLarge() const noexcept { return tooLarge_; }
  // Minizip wrote a header passed on otherwise than it went out.
  bool Rewritten() const noexcept { return rewritten_; }
  // The failure of handing bytes on while minizip wrote them, if any.
  const std::exception_ptr& Error() const noexcept { return error_; }

  static zlib_filefunc64_def Functions(Stream* stream) noexcept {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = [](voidpf opaque, const void*, int) -> voidpf { return opaque; };
    functions.zread_file = [](voidpf, voidpf, void*, uLong) -> uLong { return 0; };
    functions.zwrite_file = [](voidpf opaque, voidpf, const void* buffer, uLong size) -> uLong {
      return static_cast<Stream*>(opaque)->Put(static_cast<const char*>(buffer), size) ? size : 0;
    };
    functions.ztell64_file = [](voidpf opaque, voidpf) -> ZPOS64_T { return static_cast<Stream*>(opaque)->at_; };
    functions.zseek64_file = [](voidpf opaque, voidpf, ZPOS64_T offset, int origin) -> long {
      return static_cast<Stream*>(opaque)->Seek(offset, origin) ? 0 : -1;
    };
    functions.zclose_file = [](voidpf, voidpf) -> int { return 0; };
    functions.zerror_file = [](voidpf opaque, voidpf) -> int { return static_cast<Stream*>(opaque)->failed_; };
    functions.opaque = stream;
    return functions;
  }

 private:
  // Called from minizip's C code: no exception may leave it, a failure is kept instead.
  bool Put(const char* bytes, std::size_t size) noexcept {
    // After a failure, or once the archive is given up, nothing more goes out.
    if (givenUp_ || failed_) return false;
    if (at_ + size > mostBytes_) {
      tooLarge_ = failed_ = true;
      return false;
    }
    if (passing_ && at_ < handedOn_) {
      if (at_ < headerAt_ || at_ + size > headerAt_ + header_.size() ||
          std::memcmp(header_.data() + (at_ - headerAt_), bytes, size) != 0) {
        rewritten_ = failed_ = true;
        return false;
      }
      at_ += size;
      return true;
    }
    try {
      if (passing_) {
        append_(std::string_view(bytes, size));
        handedOn_ += size;
      } else {
        const std::size_t from = static_cast<std::size_t>(at_ - handedOn_);
        if (kept_.size() < from + size) kept_.resize(from + size);
        std::memcpy(kept_.data() + from, bytes, size);
      }
    } catch (...) {
      error_ = std::current_exception();
      failed_ = true;
      return false;
    }
    at_ += size;
    return true;
  }
  bool Seek(std::uint64_t offset, int origin) noexcept {
    const std::uint64_t end = handedOn_ + kept_.size();
    const std::uint64_t to = origin == ZLIB_FILEFUNC_SEEK_SET   ? offset
                             : origin == ZLIB_FILEFUNC_SEEK_CUR ? at_ + offset
                                                                : end + offset;
    const bool inHeader = passing_ && to >= headerAt_ && to <= headerAt_ + header_.size();
    if ((to < handedOn_ || to > end) && !inHeader) return false;
    at_ = to;
    return true;
  }

  std::function<void(std::string_view)> append_;
  const std::uint64_t mostBytes_;
  std::string kept_;
  std::uint64_t handedOn_ = 0, at_ = 0;
  // Whether the entry is passed on; its header, and where that starts.
  bool passing_ = false;
  std::string header_;
  std::uint64_t headerAt_ = 0;
  bool failed_ = false, tooLarge_ = false, rewritten_ = false, givenUp_ = false;
  std::exception_ptr error_;
};

ZipArchive::ZipArchive(std::function<void(std::string_view)> append, UtcTime time, std::string name, ZipLimits limits)
    : stream_(std::make_unique<Stream>(std::move(append), limits.bytes)),
      dosTime_(DosTime(time)),
      name_(std::move(name)),
      limits_(limits) {
  zlib_filefunc64_def functions = Stream::Functions(stream_.get());
  zip_ = zipOpen2_64(name_.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (!zip_) throw Exception("Cannot write the archive " + name_);
}

ZipArchive::~ZipArchive() {
  if (!zip_) return;
  // Minizip's memory is freed; nothing of an entry being passed on goes out after it.
  stream_->GiveUp();
  zipClose(static_cast<zipFile>(zip_), nullptr);
}

void ZipArchive::Check(int result) {
  if (result == ZIP_OK) return;
  if (stream_->Error()) std::rethrow_exception(stream_->Error());
  if (stream_->TooLarge()) TooLarge(false);
  if (stream_->Rewritten()) NotAsGiven();
  throw Exception("Cannot write the archive " + name_, "minizip error " + std::to_string(result));
}

void ZipArchive::TooLarge(bool entry) const {
  throw Exception(std::string("The book would make ") + (entry ? "a file of " : "") + name_ +
                  " larger than 4 GiB, more than an EPUB may hold");
}

// The program gave sizes or a CRC that its bytes do not have: a fault of its own.
void ZipArchive::NotAsGiven() const {
  throw Exception("Cannot write the archive " + name_,
                  "the bytes of " + entry_ + " are not of the size and CRC-32 given for them");
}

void ZipArchive::CountEntry() {
  if (entries_ == limits_.entries)
    throw Exception("The book would make " + name_ + " hold more than " + std::to_string(limits_.entries) +
                    " files, more than an EPUB may hold");
  ++entries_;
  entryBytes_ = 0;
}

void ZipArchive::StartEntry(const std::string& name, bool deflate) {
  CountEntry();
  known_ = false;
  entry_ = name;
  zip_fileinfo info{};
  info.dosDate = dosTime_;
  Check(zipOpenNewFileInZip64(static_cast<zipFile>(zip_), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              deflate ? Z_DEFLATED : 0, deflate ? Z_DEFAULT_COMPRESSION : 0, 0));
}

void ZipArchive::StartStoredEntry(const std::string& name, std::uint64_t size, std::uint32_t crc) {
  if (size > limits_.bytes) TooLarge(true);
  CountEntry();
  known_ = true;
  knownSize_ = size;
  entry_ = name;
  zip_fileinfo info{};
  info.dosDate = dosTime_;
  Check(
      zipOpenNewFileInZip64(static_cast<zipFile>(zip_), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0));
  // The local header's CRC and its two sizes, 14 bytes into it, as minizip puts them
  // there when the entry closes (and checks them then).
  char values[12];
  for (int i = 0; i < 4; ++i) {
    values[i] = static_cast<char>(crc >> (8 * i));
    values[4 + i] = values[8 + i] = static_cast<char>(size >> (8 * i));
  }
  if (!stream_->PassOn(14, std::string_view(values, sizeof values)))
    throw Exception("Cannot write the archive " + name_, "the header of " + name + " is not where it was looked for");
}

void ZipArchive::Write(std::string_view bytes) {
  if (known_ && bytes.size() > knownSize_ - entryBytes_) NotAsGiven();
  // An entry's own size has the same bound as the archive's, however well it deflates.
  if (bytes.size() > limits_.bytes - entryBytes_) TooLarge(true);
  entryBytes_ += bytes.size();
  // Minizip takes at most an unsigned int at a time.
  while (!bytes.empty()) {
    const std::size_t size = std::min<std::size_t>(bytes.size(), 1u << 30);
    Check(zipWriteInFileInZip(static_cast<zipFile>(zip_), bytes.data(), static_cast<unsigned>(size)));
    bytes.remove_prefix(size);
  }
}

void ZipArchive::EndEntry() {
  if (known_ && entryBytes_ != knownSize_) NotAsGiven();
  Check(zipCloseFileInZip(static_cast<zipFile>(zip_)));
  stream_->HandOn();
}

void ZipArchive::Finish() {
  void* zip = std::exchange(zip_, nullptr);
  Check(zipClose(static_cast<zipFile>(zip), nullptr));
  stream_->HandOn();
}

}  // namespace folian
