#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "Exceptions.h"
#include "Os.h"
#include "OsInternal.h"
#include "Text.h"

namespace folian::os {
namespace {

// Whether a FileReplacer made now tries a file without a name first. Only tests turn it
// off (testing::TryUnnamedFiles), to take the temporary name's way where unnamed files
// exist.
std::atomic<bool> replacersTryUnnamed{true};

}  // namespace

namespace testing {
void TryUnnamedFiles(bool on) noexcept { replacersTryUnnamed.store(on); }
}  // namespace testing

std::string internal::TemporaryName(std::string_view folder, std::optional<int> number) {
  std::string name = std::string(folder) + ".folian" + std::to_string(internal::ProcessId());
  if (number) name += "-" + std::to_string(*number);
  return name + ".tmp";
}

std::size_t InputFile::Read(char* buffer, std::size_t max) {
  const std::size_t n = ReadSome(buffer, max);
  position_ += n;
  // The file changed under the run (only possible where the OS does not keep writers out).
  if (n == 0 && max > 0 && position_ < mustReach_) throw EBookChanged(name_, "it became shorter");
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
    if (n == 0) throw EBookChanged(file_.name_, "it became shorter");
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

std::optional<std::uint64_t> internal::CopyStream(const std::function<std::size_t(char*, std::size_t)>& read,
                                                  const std::function<void(std::string_view)>& write,
                                                  const EndsAtZeroByte& endsAtZero) {
  constexpr std::size_t kPiece = 1 << 16;
  // Enough of the start to tell a text that holds zero bytes (UTF-16) from one that
  // ends at its first.
  constexpr std::size_t kHead = 512;
  const std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kPiece);
  std::size_t got = 0;
  for (std::size_t n = 1; got < kHead && n != 0; got += n) n = read(piece.get() + got, kPiece - got);
  const bool stopsAtZero = endsAtZero && endsAtZero(std::string_view(piece.get(), got));
  std::uint64_t copied = 0;
  for (std::size_t n = got; n != 0; n = read(piece.get(), kPiece)) {
    const std::string_view bytes(piece.get(), n);
    const std::size_t zero = stopsAtZero ? bytes.find('\0') : std::string_view::npos;
    write(bytes.substr(0, zero == std::string_view::npos ? n : zero + 1));
    if (zero != std::string_view::npos) return copied + zero;
    copied += n;
  }
  return std::nullopt;
}

bool IsTemporaryFileName(std::string_view name) noexcept {
  auto is = [](std::string_view part, std::string_view lower) {
    return NamesIgnoreCase() ? SameText(part, lower) : part == lower;
  };
  constexpr std::string_view kStart = ".folian", kEnd = ".tmp";
  if (name.size() <= kStart.size() + kEnd.size() || !is(name.substr(0, kStart.size()), kStart) ||
      !is(name.substr(name.size() - kEnd.size()), kEnd))
    return false;
  // The process id, then perhaps "-" and the attempt.
  const std::string_view middle = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  const std::size_t dash = middle.find('-');
  auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return digits(middle.substr(0, dash)) && (dash == std::string_view::npos || digits(middle.substr(dash + 1)));
}

FileReplacer::FileReplacer() : unnamedFirst_(replacersTryUnnamed.load()) {}
FileReplacer::~FileReplacer() {
#ifndef _WIN32
  ReleaseFolder();
#endif
}

void FileReplacer::RefuseProtected(const std::string& path, const FileId& id) const {
  const std::string* book = protected_ ? protected_->Find(id) : nullptr;
  if (!book) return;
  std::size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1]) && !IsDriveColon(path, cut - 1)) --cut;
  std::string folder = path.substr(0, cut);
  if (folder.size() > RootLength(folder) && IsSeparator(folder.back())) folder.pop_back();
  throw EBookWouldBeOverwritten(*book, folder.empty() ? "." : folder);
}

int FileBuilder::Start(const std::string& folder) {
  Discard();
  if (const std::optional<int> unnamed = StartUnnamed(folder)) return *unnamed;
  // A temporary name that holds the live lock, numbered apart from a FileReplacer's; the
  // next number where one is taken (left by a killed process that had our id).
  const std::string in = folder.empty() || IsSeparator(folder.back()) ? folder : folder + Separator();
  for (int attempt = 0;; ++attempt) {
    const int error = StartNamed(internal::TemporaryName(in, attempt == 0 ? 0 : 100 + attempt));
    if (error == 0 || !internal::IsNameTaken(error) || attempt == 100) return error;
  }
}

// The parts of a scratch file that are the same on every system; the rest is in
// Os_posix.cpp and Os_win32.cpp.
ScratchFile::ScratchFile(ScratchFile&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

ScratchFile::~ScratchFile() { Close(); }

}  // namespace folian::os
