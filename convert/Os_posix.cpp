#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "Exceptions.h"
#include "Os.h"

namespace folian::os {
namespace {

// An open file descriptor, closed on every way out.
class Fd {
 public:
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  int get() const noexcept { return fd_; }
  int Release() noexcept { return std::exchange(fd_, -1); }
  // Closes now; false when the system reports a failure (a late write error among them).
  bool Close() noexcept {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

Fd Open(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return Fd(fd);
}

}  // namespace

bool IsSeparator(char c) noexcept { return c == '/'; }
bool IsDriveColon(std::string_view, std::size_t) noexcept { return false; }
char Separator() noexcept { return '/'; }

InputFile::InputFile(const std::string& path) : path_(path), handle_(-1) {
  Fd fd = Open(path, O_RDONLY);
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) throw EFOpenError(path);
  handle_ = fd.Release();
}

InputFile::~InputFile() { ::close(static_cast<int>(handle_)); }

std::size_t InputFile::ReadSome(char* buffer, std::size_t max) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, max);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw EFOpenError(path_);
  }
}

void InputFile::SeekStart() {
  if (::lseek(static_cast<int>(handle_), 0, SEEK_SET) != 0) throw EFOpenError(path_);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateSingleDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool TryWriteWholeFile(const std::string& path, std::string_view bytes) {
  Fd fd = Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!fd) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  if (!fd.Close() || done < bytes.size()) {
    ::unlink(path.c_str());  // no truncated page is left behind
    throw EWriteError();
  }
  return true;
}

}  // namespace folian::os
