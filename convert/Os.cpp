#include <algorithm>

#include "Exceptions.h"
#include "Os.h"

namespace folian::os {

std::size_t InputFile::Read(char* buffer, std::size_t max) {
  const std::size_t n = ReadSome(buffer, max);
  position_ += n;
  // The file changed under the run (only possible where the OS does not keep writers out).
  if (n == 0 && max > 0 && position_ < mustReach_)
    throw EFOpenError(name_, "the file became shorter while it was read");
  return n;
}

void InputFile::Rewind() {
  if (position_ > mustReach_) mustReach_ = position_;
  SeekStart();
  position_ = 0;
}

// Bytes [from, to) of the book, read at offsets. A file that ends before `to` has
// become shorter since its size was taken.
class InputFile::SliceReader final : public ByteReader {
 public:
  SliceReader(const InputFile& file, std::uint64_t from, std::uint64_t to) noexcept
      : file_(file), from_(from), to_(to), position_(from) {}
  std::size_t Read(char* buffer, std::size_t max) override {
    if (position_ >= to_ || max == 0) return 0;
    const std::size_t n = file_.ReadAt(file_.start_ + position_, buffer,
                                       static_cast<std::size_t>(std::min<std::uint64_t>(max, to_ - position_)));
    if (n == 0) throw EFOpenError(file_.name_, "the file became shorter while it was read");
    position_ += n;
    return n;
  }
  void Rewind() override { position_ = from_; }

 private:
  const InputFile& file_;
  const std::uint64_t from_, to_;
  std::uint64_t position_;
};

std::optional<std::uint64_t> InputFile::Size() {
  const std::optional<std::uint64_t> size = FileSize();
  if (!size || *size < start_) return std::nullopt;
  return *size - start_;
}

std::unique_ptr<ByteReader> InputFile::Slice(std::uint64_t from, std::uint64_t to) {
  // A pass that reads the slices has read the file up to their ends.
  mustReach_ = std::max(mustReach_, to);
  return std::make_unique<SliceReader>(*this, from, to);
}

std::string ReadWholeFile(const std::string& path) {
  InputFile file(path);
  std::string bytes;
  char buffer[65536];
  while (const std::size_t n = file.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  FileReplacer replacer;
  if (const int error = replacer.TryReplace(path, bytes)) throw EFCreateError(path, ErrorText(error));
}

}  // namespace folian::os
