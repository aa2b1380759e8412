#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Exceptions.h"
#include "Os.h"
#include "OsInternal.h"

// A 32-bit system reads books past 2 GiB, and files dated after 2038, only with 64-bit
// offsets and times (the build defines _FILE_OFFSET_BITS=64 and _TIME_BITS=64): without
// them opening such a file fails, and a stat that fails would hide a book among the pages.
static_assert(sizeof(off_t) == 8, "64-bit file offsets are needed (_FILE_OFFSET_BITS=64)");
#ifdef __GLIBC__  // where the C library has both sizes of time
static_assert(sizeof(time_t) == 8, "64-bit times are needed (_TIME_BITS=64)");
#endif

namespace folian::os {
namespace {

// An open file descriptor, closed on every way out.
class Fd {
 public:
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.Release();
    }
    return *this;
  }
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

FileId IdOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// What stands at a name that is not a regular file, as the messages say it.
std::string KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a special file";
}

// The temporary file being written, for the stop handler; null between files.
std::atomic<const char*> pendingFile{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "the stop handler reads it");

// The named file of a FileBuilder, where it has one; null otherwise.
std::atomic<const char*> pendingBuilt{nullptr};

// What the program says about a stop; null for nothing.
std::atomic<StopNote> stopNote{nullptr};

// StopsHeld alive now (on the thread that takes stops), and the stop that came meanwhile:
// a flag rather than a signal mask, so that holding costs no system call a page.
std::atomic<int> stopsHeld{0};
std::atomic<int> stopWhileHeld{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop handler reads them");

extern "C" void OnStopSignal(int signal) {
  if (stopsHeld.load() > 0) {  // taken when the work held from it is done
    stopWhileHeld.store(signal);
    return;
  }
  if (const char* pending = pendingFile.load()) ::unlink(pending);
  if (const char* built = pendingBuilt.load()) ::unlink(built);
  if (const StopNote note = stopNote.load()) note(signal);
  ::_exit(128 + signal);
}

// The signals that stop a run cleanly.
sigset_t StopSignals() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  return set;
}

// A temporary file while it may exist: known to the stop handler, and removed on every
// way out unless it took its target's name.
class PendingFile {
 public:
  explicit PendingFile(const std::string& path) noexcept : path_(path) { pendingFile.store(path_.c_str()); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (remove_) ::unlink(path_.c_str());
    pendingFile.store(nullptr);
  }
  // Renamed to its target, or never created by us: nothing to remove.
  void Forget() noexcept { remove_ = false; }

 private:
  const std::string& path_;
  bool remove_ = true;
};

}  // namespace

bool IsSeparator(char c) noexcept { return c == '/'; }
bool IsDriveColon(std::string_view, std::size_t) noexcept { return false; }
char Separator() noexcept { return '/'; }
bool NamesIgnoreCase() noexcept { return false; }
bool DropsTrailingBlanks() noexcept { return false; }

std::size_t RootLength(std::string_view path) noexcept {
  std::size_t n = 0;
  while (n < path.size() && path[n] == '/') ++n;
  return n;
}

std::string ErrorText(int code) { return std::strerror(code); }

std::optional<FileId> IdentifyFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdOf(info);
}

std::optional<std::int64_t> ModifiedTime(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtime);
}

std::optional<FileId> IdentifyStandardInput() {
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return IdOf(info);
}

void ForEachName(const std::string& folder, const std::function<void(const std::string& name)>& each) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  std::string name;
  while (const dirent* entry = ::readdir(dir.get())) {
    name = entry->d_name;
    if (name != "." && name != "..") each(name);
  }
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

namespace {
bool closedAtStart[3] = {};
}  // namespace

void MakeStandardStreamsValid() noexcept {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart[fd] = true;
    // The lowest free number is `fd` itself: the lower ones are open by now.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened > fd) ::close(opened);
  }
}

bool StandardStreamWasClosed(int fd) noexcept { return fd >= 0 && fd < 3 && closedAtStart[fd]; }

bool IsOutOfRoom(int systemError) noexcept {
  return systemError == ENOSPC || systemError == EDQUOT || systemError == EMFILE || systemError == ENFILE;
}

namespace {

// A run holds a lock on the first byte of each temporary file while the file has its
// temporary name, so that another run can tell a live run's file from a dead one's.
// Open file description locks where the system has them (they belong to the file as
// opened, not to the process), else POSIX record locks; either conflicts with the
// other, and with the locks that Wine takes for the Windows program.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK, kGetLock = F_OFD_GETLK;
#else
constexpr int kSetLock = F_SETLK, kGetLock = F_GETLK;
#endif

// A lock of `type` on a file's first byte, where every lock of the runs stands.
struct flock FirstByte(short type) noexcept {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_len = 1;
  return lock;
}

void HoldLiveLock(int fd, short type) noexcept {
  struct flock lock = FirstByte(type);
  ::fcntl(fd, kSetLock, &lock);  // where locks do not work, others only keep the file
}

// Whether another holder has a lock on the file's first byte; true when it cannot be
// told, so that a file of unknown state is kept.
bool LockedElsewhere(int fd) noexcept {
  struct flock lock = FirstByte(F_WRLCK);
  return ::fcntl(fd, kGetLock, &lock) != 0 || lock.l_type != F_UNLCK;
}

}  // namespace

void RemoveStrayTemporaryFiles(const std::string& folder, const ProtectedFiles& keep) {
  std::vector<std::string> strays;
  ForEachName(folder, [&](const std::string& name) {
    if (IsTemporaryFileName(name)) strays.push_back(name);
  });
  for (const std::string& name : strays) {
    const std::string path = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    const Fd fd = Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (keep.Find(IdOf(info)) || LockedElsewhere(fd.get())) continue;
    // Still the file just looked at (not one that a new run made meanwhile).
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && IdOf(now) == IdOf(info)) ::unlink(path.c_str());
  }
}

void FolderLocks::Hold(const std::string& folder) {
  const std::string path =
      (folder.empty() || folder.back() == '/' ? folder : folder + "/") + std::string(kFolderLockName);
  // What stands there is looked at first: a file of another kind is never opened.
  struct stat there {};
  if (::lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) throw ELockInTheWay(path, KindOf(there.st_mode));
  // Never truncated nor written: a file linked there loses nothing.
  Fd fd = Open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  if (!fd) {
    if (errno == ELOOP) throw ELockInTheWay(path, KindOf(S_IFLNK));  // put there meanwhile
    if (errno == EISDIR) throw ELockInTheWay(path, KindOf(S_IFDIR));
    return;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return;
  if (!S_ISREG(info.st_mode)) throw ELockInTheWay(path, KindOf(info.st_mode));
  for (const Held& held : held_)
    if (held.id == IdOf(info)) return;
  struct flock lock = FirstByte(F_WRLCK);
  if (::fcntl(fd.get(), kSetLock, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES) throw EFolderBusy(folder);
    return;  // a file system without locks
  }
  held_.push_back({IdOf(info), fd.Release()});
}

FolderLocks::~FolderLocks() {
  for (const Held& held : held_) ::close(static_cast<int>(held.handle));
}

namespace {

// One read of `fd`, 0 at the end; EFOpenError naming `name` on a failure.
std::size_t ReadFrom(int fd, char* buffer, std::size_t max, const std::string& name) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, max);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EAGAIN) {  // a pipe left non-blocking by whoever made it
      pollfd wait{fd, POLLIN, 0};
      ::poll(&wait, 1, -1);
      continue;
    }
    if (errno != EINTR) throw EFOpenError(name, ErrorText(errno));
  }
}

// Writes all of `bytes`; 0, or the system's error code.
int WriteAll(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put > 0)
      done += static_cast<std::size_t>(put);
    else if (put == 0)
      return ENOSPC;
    else if (errno != EINTR)
      return errno;
  }
  return 0;
}

// $TMPDIR when it names a folder, else /tmp.
std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  struct stat info {};
  if (folder && *folder && ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode)) return folder;
  return "/tmp";
}

// A file for reading and writing in `folder` that has no name, so that no end of the
// process can leave it behind: unnamed where the system can (O_TMPFILE), else named and
// unlinked at once. -1 with errno when none can be made.
Fd MakeNamelessFile(const std::string& folder) {
#ifdef O_TMPFILE
  // O_EXCL: it can never be linked to a name either.
  Fd unnamed = Open(folder, O_RDWR | O_TMPFILE | O_EXCL, 0600);
  if (unnamed || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return Fd(unnamed.Release());
#endif
  std::string path = folder + "/folian-XXXXXX";
  Fd named(::mkostemp(path.data(), O_CLOEXEC));
  if (named && ::unlink(path.c_str()) != 0) return Fd(-1);
  return Fd(named.Release());
}

// Copies what `from` gives, to its end, into a file without a name in the temporary
// folder, and returns that file at its start: a pipe can be read only once, and a book
// is read twice. Memory stays one piece, whatever the book's size. EFOpenError naming
// `name` with the system's reason when the file cannot be made or written (a full disk).
Fd CopyToNamelessFile(int from, const std::string& name, const EndsAtZeroByte& endsAtZero,
                      std::optional<std::uint64_t>& endsAt) {
  const std::string folder = TemporaryFolder();
  Fd copy = MakeNamelessFile(folder);
  auto fail = [&](int error) { return EFOpenError(name, "the temporary folder " + folder + ": " + ErrorText(error)); };
  if (!copy) throw fail(errno);
  endsAt = internal::CopyStream([&](char* buffer, std::size_t max) { return ReadFrom(from, buffer, max, name); },
                                [&](std::string_view bytes) {
                                  if (const int error = WriteAll(copy.get(), bytes)) throw fail(error);
                                },
                                endsAtZero);
  if (::lseek(copy.get(), 0, SEEK_SET) != 0) throw fail(errno);
  return Fd(copy.Release());
}

}  // namespace

ScratchFile ScratchFile::Make() noexcept {
  ScratchFile file;
  Fd fd = MakeNamelessFile(TemporaryFolder());
  if (fd) file.handle_ = fd.Release();
  return file;
}

void ScratchFile::Close() noexcept {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

void ScratchFile::Write(std::string_view bytes) noexcept {
  if (handle_ != kNone && WriteAll(static_cast<int>(handle_), bytes) != 0) Close();
}

bool ScratchFile::SeekTo(std::uint64_t offset) noexcept {
  if (handle_ != kNone &&
      (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
       ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)))
    Close();
  return handle_ != kNone;
}

std::size_t ScratchFile::Read(char* buffer, std::size_t max, const std::string& name) {
  return handle_ == kNone ? 0 : ReadFrom(static_cast<int>(handle_), buffer, max, name);
}

InputFile::InputFile(const std::string& name, Source source, const EndsAtZeroByte& endsAtZero)
    : name_(name), handle_(-1) {
  const bool standardInput = source == Source::StandardInput;
  // Non-blocking, so that opening a FIFO does not wait for a writer; a regular file
  // reads the same either way.
  // A standard input that was closed at start stays closed for the run (the null device
  // only holds its number).
  if (standardInput && StandardStreamWasClosed(STDIN_FILENO)) throw EFOpenError(name_, ErrorText(EBADF));
  Fd fd = standardInput ? Fd(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)) : Open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) {
    const int error = errno;
    struct stat info {};
    if (error == ENXIO && ::stat(name.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
      throw ENotRegularBook(name_, KindOf(info.st_mode));
    throw EFOpenError(name_, ErrorText(error));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw EFOpenError(name_, ErrorText(errno));
  if (S_ISREG(info.st_mode)) {
    identity_ = IdOf(info);
    if (standardInput) {
      const off_t at = ::lseek(fd.get(), 0, SEEK_CUR);
      start_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    }
    handle_ = fd.Release();
    return;
  }
  if (standardInput) {
    handle_ = CopyToNamelessFile(fd.get(), name_, endsAtZero, copyEndsAt_).Release();
    return;
  }
  if (S_ISDIR(info.st_mode)) throw EFOpenError(name_, ErrorText(EISDIR));
  throw ENotRegularBook(name_, KindOf(info.st_mode));
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::size_t InputFile::ReadSome(char* buffer, std::size_t max) {
  return ReadFrom(static_cast<int>(handle_), buffer, max, name_);
}

std::size_t InputFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t max) const {
  for (;;) {
    const ssize_t got = ::pread(static_cast<int>(handle_), buffer, max, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw EFOpenError(name_, ErrorText(errno));
  }
}

std::optional<std::uint64_t> InputFile::FileSize() const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

void InputFile::SeekStart() {
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(start_), SEEK_SET) != static_cast<off_t>(start_))
    throw EFOpenError(name_, ErrorText(errno));
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateSingleDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

int MakeLevel(std::string& path, std::size_t length) {
  // The level's end is marked in the one string for the call, then restored.
  const char end = path[length];
  path[length] = '\0';
  int error = ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
  if (error != 0) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      error = 0;
    else if (error == EEXIST)
      error = ENOTDIR;  // a file has the level's name
  }
  path[length] = end;
  return error;
}

int CheckPathLength(std::string_view path) {
  if (path.size() >= PATH_MAX) return ENAMETOOLONG;
  std::size_t level = 0;
  for (const char c : path) {
    level = c == '/' ? 0 : level + 1;
    if (level > NAME_MAX) return ENAMETOOLONG;
  }
  return 0;
}

bool FitsInOneName(std::string_view name) noexcept { return name.size() <= NAME_MAX; }

unsigned long internal::ProcessId() noexcept { return static_cast<unsigned long>(::getpid()); }
bool internal::IsNameTaken(int error) noexcept { return error == EEXIST; }

namespace {

// Only a regular file that may be written stands at `path`, or nothing. Returns the
// identity of the file there.
std::optional<FileId> CheckReplaceable(const std::string& path) {
  struct stat there {};
  if (::lstat(path.c_str(), &there) != 0) return std::nullopt;
  if (S_ISDIR(there.st_mode)) throw EFCreateError(path, ErrorText(EISDIR));
  if (!S_ISREG(there.st_mode)) throw EPageInTheWay(path, KindOf(there.st_mode));
  // A read-only page stays, as it did when pages were rewritten in place.
  if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) throw EFCreateError(path, ErrorText(errno));
  return IdOf(there);
}

// Makes the file under the temporary name `temp` with `make` (0, or the system's error
// code: EEXIST when the name is taken, and another is tried), then renames it to `path`.
// The name is known to the stop handler meanwhile and removed on every way out; `make`
// leaves in `lock` a descriptor that holds the live lock until then.
template <class Make>
int ThroughTemporaryName(std::string& temp, const std::string& folder, const std::string& path, Make make) {
  for (int attempt = 1;; ++attempt) {
    int error = 0;
    {
      Fd lock(-1);  // closed after the name is gone: renamed, or removed
      PendingFile pending(temp);
      error = make(temp, lock);
      if (error == 0) {
        if (::rename(temp.c_str(), path.c_str()) != 0) throw EFCreateError(path, ErrorText(errno));
      }
      pending.Forget();  // renamed, or never made by us
    }
    if (error != EEXIST || attempt == 100) return error;
    temp = internal::TemporaryName(folder, attempt);  // left by a killed process that had our number
  }
}

}  // namespace

void FileReplacer::UseFolderOf(const std::string& path) {
  const std::size_t cut = path.rfind('/') + 1;  // 0 when the path has no folder part
  if (!temp_.empty() && std::string_view(path).substr(0, cut) == folder_) return;
  folder_.assign(path, 0, cut);
  temp_ = internal::TemporaryName(folder_, std::nullopt);
  ReleaseFolder();
  folderFd_ = Open(folder_.empty() ? "." : folder_, O_PATH | O_DIRECTORY).Release();
}

void FileReplacer::ReleaseFolder() noexcept {
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
}

namespace {

// Whether the kernel lets this process link a file by its descriptor (AT_EMPTY_PATH).
std::atomic<bool> byDescriptor{true};

// Gives the unnamed file `fd` the name `path`; 0, or the system's error code. By the
// descriptor itself where the kernel lets this process (AT_EMPTY_PATH), else through
// /proc.
int LinkUnnamed(int fd, const std::string& path) {
  if (byDescriptor.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
  }
  // ENOENT above may also mean a missing folder: the second way tells.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  byDescriptor.store(false, std::memory_order_relaxed);
  return 0;
}

#ifdef O_TMPFILE
// A file without a name in `folder`; in the folder open as `folderFd` where one is given
// and takes it.
Fd OpenUnnamed(const std::string& folder, int folderFd = -1) {
  if (folderFd >= 0) {
    int fd;
    do fd = ::openat(folderFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) return Fd(fd);
  }
  return Open(folder.empty() ? "." : folder, O_WRONLY | O_TMPFILE, 0666);
}

// The folder that this thread last made unnamed files in, open.
struct OpenFolder {
  std::string path;
  Fd fd{-1};
};
thread_local OpenFolder lastFolder;
#endif

}  // namespace

UnnamedFile UnnamedFile::Make(const std::string& folder) noexcept {
  UnnamedFile file;
#ifdef O_TMPFILE
  try {
    if (!lastFolder.fd || lastFolder.path != folder) {
      lastFolder.fd = Open(folder.empty() ? "." : folder, O_PATH | O_DIRECTORY);
      lastFolder.path = folder;
    }
    if (!lastFolder.fd) return file;  // not made yet, or not to be made in
    Fd fd = OpenUnnamed(folder, lastFolder.fd.get());
    if (!fd) return file;
    file.folder_ = folder;
    file.fd_ = fd.Release();
  } catch (...) {  // no memory for the folder's name: the file is made the usual way
  }
#else
  (void)folder;
#endif
  return file;
}

UnnamedFile::UnnamedFile(UnnamedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      written_(std::exchange(other.written_, false)),
      folder_(std::move(other.folder_)) {}

UnnamedFile& UnnamedFile::operator=(UnnamedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    written_ = std::exchange(other.written_, false);
    folder_ = std::move(other.folder_);
  }
  return *this;
}

void UnnamedFile::Write(std::string_view bytes) noexcept {
  if (fd_ < 0 || written_) return;
  if (WriteAll(fd_, bytes) == 0) {
    written_ = true;
  } else {
    ::close(std::exchange(fd_, -1));
  }
}

UnnamedFile::~UnnamedFile() {
  if (fd_ >= 0) ::close(fd_);
}

int FileReplacer::TryReplace(const std::string& path, std::string_view bytes) {
  UnnamedFile none;
  return TryReplace(path, bytes, none);
}

int FileReplacer::TryReplace(const std::string& path, std::string_view bytes, UnnamedFile& ahead) {
  UseFolderOf(path);
  if (ahead) {
    // Made already: written and named here, in the page's turn; else made again below,
    // where a missing folder or the like is told.
    const Fd fd(std::exchange(ahead.fd_, -1));
    if (const std::optional<int> done = WriteAndName(fd.get(), path, bytes, ahead.written_)) return *done;
  }
#ifdef O_TMPFILE
  if (unnamedFirst_) {
    // A file without a name in the folder, given the page's name once whole: a new page
    // takes one step, and no stop, not even SIGKILL, can leave any of it behind.
    const Fd fd = OpenUnnamed(folder_, folderFd_);
    if (!fd && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;  // a missing folder...
    if (fd) {
      if (const std::optional<int> done = WriteAndName(fd.get(), path, bytes)) return *done;
      unnamedFirst_ = false;  // no /proc, or no hard links here: the named way from now on
    } else {
      unnamedFirst_ = false;  // a kernel or a file system without unnamed files
    }
  }
#endif
  if (const std::optional<FileId> there = CheckReplaceable(path)) RefuseProtected(path, *there);
  return ThroughTemporaryName(temp_, folder_, path, [&](const std::string& name, Fd& lock) {
    // O_EXCL: never a file that is already there, nor through a link at the name.
    Fd fd = Open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (!fd) return errno;
    // The lock on a second descriptor, which stays open past the rename; the first is
    // closed before it, so that a late write error leaves no page.
    lock = Open(name, O_RDONLY | O_NOFOLLOW);
    if (lock) HoldLiveLock(lock.get(), F_RDLCK);
    int error = WriteAll(fd.get(), bytes);
    if (error == 0 && !fd.Close()) error = errno;
    if (error != 0) throw EWriteError(path + ": " + ErrorText(error), error);
    return 0;
  });
}

std::optional<int> FileReplacer::WriteAndName(int fd, const std::string& path, std::string_view bytes, bool written) {
  if (const int error = written ? 0 : WriteAll(fd, bytes)) throw EWriteError(path + ": " + ErrorText(error), error);
  int linked = -1;
  if (folderFd_ >= 0 && byDescriptor.load(std::memory_order_relaxed)) {
    // In the folder as opened: its path is not walked again. Where that fails (the
    // folder was removed meanwhile, or the like), the path serves from now on.
    linked = ::linkat(fd, "", folderFd_, path.c_str() + folder_.size(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    if (linked != 0 && linked != EEXIST) {
      ReleaseFolder();
      linked = -1;
    }
  }
  if (linked < 0) linked = LinkUnnamed(fd, path);
  if (linked == 0) return 0;
  if (linked != EEXIST) return std::nullopt;
  // A file is there: the unnamed one takes a temporary name, renamed over it. The file
  // holds the live lock before it has that name, and until the caller closes it.
  if (const std::optional<FileId> there = CheckReplaceable(path)) RefuseProtected(path, *there);
  HoldLiveLock(fd, F_WRLCK);
  return ThroughTemporaryName(temp_, folder_, path,
                              [fd](const std::string& name, Fd&) { return LinkUnnamed(fd, name); });
}

std::optional<int> FileBuilder::StartUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
  Fd unnamed = OpenUnnamed(folder);
  if (unnamed) {
    handle_ = unnamed.Release();
    started_ = true;
    return 0;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#else
  (void)folder;
#endif
  return std::nullopt;  // a file system without unnamed files
}

int FileBuilder::StartNamed(std::string temp) {
  Fd fd = Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (!fd) return errno;
  HoldLiveLock(fd.get(), F_WRLCK);
  temp_ = std::move(temp);
  pendingBuilt.store(temp_.c_str());
  handle_ = fd.Release();
  started_ = true;
  return 0;
}

void FileBuilder::Append(std::string_view bytes, const std::string& path) {
  if (const int error = WriteAll(static_cast<int>(handle_), bytes))
    throw EWriteError(path + ": " + ErrorText(error), error);
}

void FileBuilder::Discard() noexcept {
  if (!started_) return;
  // The name goes first, while the lock still says that a live run owns it.
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    pendingBuilt.store(nullptr);
    temp_.clear();
  }
  ::close(static_cast<int>(handle_));
  started_ = false;
}

FileBuilder::~FileBuilder() { Discard(); }

void FileReplacer::Name(const std::string& path, FileBuilder& built) {
  UseFolderOf(path);
  const int fd = static_cast<int>(built.handle_);
  int error = 0;
  if (built.temp_.empty()) {
    const std::optional<int> named = WriteAndName(fd, path, {}, true);
    error = named ? *named : EOPNOTSUPP;
  } else {
    if (const std::optional<FileId> there = CheckReplaceable(path)) RefuseProtected(path, *there);
    if (::rename(built.temp_.c_str(), path.c_str()) != 0) {
      error = errno;
    } else {
      pendingBuilt.store(nullptr);
      built.temp_.clear();
    }
  }
  if (error != 0) throw EFCreateError(path, ErrorText(error), error);
  built.Discard();
}

void EndCleanlyOnStop(StopNote note) {
  stopNote.store(note);
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  stop.sa_mask = StopSignals();  // one stop at a time
  stop.sa_flags = SA_RESTART;    // a stop held off lets the system call it came in go on
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction was {};
    if (::sigaction(s, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &stop, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

StopsHeld::StopsHeld() noexcept { stopsHeld.fetch_add(1); }

StopsHeld::~StopsHeld() {
  // A stop that comes after the count falls to 0 is taken by the handler at once.
  if (stopsHeld.fetch_sub(1) == 1)
    if (const int signal = stopWhileHeld.load()) OnStopSignal(signal);
}

void TakeNoStopsOnThisThread() noexcept {
  const sigset_t stops = StopSignals();
  ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

}  // namespace folian::os
