#include <windows.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

#include "Exceptions.h"
#include "Os.h"
#include "OsInternal.h"

namespace folian::os {
namespace {

struct HandleCloser {
  using pointer = HANDLE;
  void operator()(HANDLE h) const noexcept { ::CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle OpenHandle(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  HANDLE h = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

struct FindCloser {
  using pointer = HANDLE;
  void operator()(HANDLE h) const noexcept { ::FindClose(h); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

struct LocalFreer {
  void operator()(void* p) const noexcept { ::LocalFree(p); }
};

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

int LastError() { return static_cast<int>(::GetLastError()); }

// The reason given for a folder where a file is wanted; Windows has no error of its own for it.
constexpr const char* kIsAFolder = "Is a directory";

// Whether `path` is a symbolic link or a junction (other reparse points, such as files
// kept in the cloud, are files).
bool IsLink(const std::wstring& path) {
  WIN32_FIND_DATAW data{};
  const FindHandle find(::FindFirstFileW(path.c_str(), &data));
  if (find.get() == INVALID_HANDLE_VALUE) return false;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// The temporary file being written, for the console's stop handler. A writer holds the
// lock while its temporary file may exist, so the handler waits for it to be renamed or
// removed and then ends the process before another is made.
SRWLOCK pendingLock = SRWLOCK_INIT;
std::atomic<const wchar_t*> pendingFile{nullptr};
// The temporary file of a FileBuilder; null when there is none.
std::atomic<const wchar_t*> pendingBuilt{nullptr};
// Held (shared) by a StopsHeld, so that the handler, which takes it first and for good,
// waits until the work that one holds off is done.
SRWLOCK stopLock = SRWLOCK_INIT;
// What the program says about a stop; null for nothing.
std::atomic<StopNote> stopNote{nullptr};

class PendingFile {
 public:
  explicit PendingFile(const std::wstring& path) noexcept : path_(path) {
    ::AcquireSRWLockExclusive(&pendingLock);
    pendingFile.store(path_.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (remove_) ::DeleteFileW(path_.c_str());
    pendingFile.store(nullptr);
    ::ReleaseSRWLockExclusive(&pendingLock);
  }
  // Renamed to its target, or never created by us: nothing to remove.
  void Forget() noexcept { remove_ = false; }

 private:
  const std::wstring& path_;
  bool remove_ = true;
};

// Renames `from` over `to`. Another program may hold `to` for a moment (a second run
// renaming onto it, a virus scanner looking at it): the rename is tried again for a
// fifth of a second before the failure counts.
bool MoveOver(const std::wstring& from, const std::wstring& to) {
  for (DWORD attempt = 0;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = ::GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 20) return false;
    ::Sleep(attempt);
  }
}

BOOL WINAPI OnConsoleStop(DWORD event) {
  int signal = 0;
  switch (event) {
    case CTRL_C_EVENT: signal = 2; break;       // SIGINT
    case CTRL_BREAK_EVENT: signal = 21; break;  // SIGBREAK
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal = 1; break;  // as SIGHUP
    default: return FALSE;
  }
  // Both held until the process is gone.
  ::AcquireSRWLockExclusive(&stopLock);
  ::AcquireSRWLockExclusive(&pendingLock);
  if (const wchar_t* pending = pendingFile.load()) ::DeleteFileW(pending);
  if (const wchar_t* built = pendingBuilt.load()) ::DeleteFileW(built);  // gone once the process is
  if (const StopNote note = stopNote.load()) note(signal);
  ::ExitProcess(static_cast<UINT>(128 + signal));
}

}  // namespace

bool IsSeparator(char c) noexcept { return c == '\\' || c == '/'; }
bool IsDriveColon(std::string_view path, std::size_t i) noexcept { return path[i] == ':'; }
char Separator() noexcept { return '\\'; }
bool NamesIgnoreCase() noexcept { return true; }
bool DropsTrailingBlanks() noexcept { return true; }

std::size_t RootLength(std::string_view path) noexcept {
  auto separatorAt = [&](std::size_t i) { return i < path.size() && IsSeparator(path[i]); };
  std::size_t i = 0;
  bool unc = false;
  if (path.starts_with("\\\\?\\")) {
    i = 4;
    if (path.substr(i, 4) == "UNC\\") {
      i += 4;
      unc = true;
    }
  } else if (separatorAt(0) && separatorAt(1)) {
    i = 2;
    unc = true;
  }
  if (unc) {  // \\server\share\ as a whole
    for (int part = 0; part < 2; ++part) {
      while (i < path.size() && !separatorAt(i)) ++i;
      if (i < path.size()) ++i;
    }
    return i;
  }
  if (i + 1 < path.size() && path[i + 1] == ':') i += 2;
  if (separatorAt(i)) ++i;
  return i;
}

std::string ErrorText(int code) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalFreer> owned(buffer);
  std::wstring text(buffer ? buffer : L"", n);
  while (!text.empty() && (text.back() == L'.' || text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n'))
    text.pop_back();
  return text.empty() ? "system error " + std::to_string(code) : Narrow(text);
}

std::optional<FileId> IdentifyFile(const std::string& path) {
  // No access asked and every sharing allowed: looking disturbs no one.
  const Handle file = path.empty() ? nullptr
                                   : OpenHandle(Widen(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return IdOf(info);
}

std::optional<std::int64_t> ModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !::GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  // A FILETIME counts 100-nanosecond steps from 1601-01-01, 11644473600 seconds before 1970.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
}

std::optional<FileId> IdentifyStandardInput() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION info{};
  if (in == nullptr || in == INVALID_HANDLE_VALUE || ::GetFileType(in) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(in, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return IdOf(info);
}

void ForEachName(const std::string& folder, const std::function<void(const std::string& name)>& each) {
  WIN32_FIND_DATAW data{};
  const FindHandle find(::FindFirstFileW(Widen(folder + "\\*").c_str(), &data));
  if (find.get() == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") each(Narrow(name));
  } while (::FindNextFileW(find.get(), &data));
}

int RemoveFile(const std::string& path) { return ::DeleteFileW(Widen(path).c_str()) ? 0 : LastError(); }

// Windows hands out no small numbers that a closed standard stream could lend a file.
void MakeStandardStreamsValid() noexcept {}
bool StandardStreamWasClosed(int) noexcept { return false; }

bool IsOutOfRoom(int systemError) noexcept {
  return systemError == ERROR_DISK_FULL || systemError == ERROR_HANDLE_DISK_FULL ||
         systemError == ERROR_TOO_MANY_OPEN_FILES;
}

namespace {

// A run holds an exclusive lock on the first byte of its temporary file while the file
// has its temporary name, so that another run can tell a live run's file from a dead
// one's; Wine makes the lock a POSIX lock, which runs of the Linux program see too.
bool HoldLiveLock(HANDLE file) noexcept {
  OVERLAPPED at{};
  return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

}  // namespace

void FolderLocks::Hold(const std::string& folder) {
  const std::string path =
      (folder.empty() || IsSeparator(folder.back()) ? folder : folder + "\\") + std::string(kFolderLockName);
  const std::wstring widePath = Widen(path);
  // What stands there is looked at first: a link or a folder is never opened.
  if (const DWORD there = ::GetFileAttributesW(widePath.c_str()); there != INVALID_FILE_ATTRIBUTES) {
    if ((there & FILE_ATTRIBUTE_REPARSE_POINT) && IsLink(widePath)) throw ELockInTheWay(path, "a symbolic link");
    if (there & FILE_ATTRIBUTE_DIRECTORY) throw ELockInTheWay(path, "a folder");
  }
  // Never truncated nor written; shared with every other opener, whom the lock alone
  // keeps out.
  Handle file =
      OpenHandle(widePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
  if (!file) return;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) throw ELockInTheWay(path, "a device");
  if (!::GetFileInformationByHandle(file.get(), &info)) return;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) throw ELockInTheWay(path, "a symbolic link");
  for (const Held& held : held_)
    if (held.id == IdOf(info)) return;
  if (!HoldLiveLock(file.get())) {
    if (::GetLastError() == ERROR_LOCK_VIOLATION) throw EFolderBusy(folder);
    return;  // a file system without locks
  }
  held_.push_back({IdOf(info), reinterpret_cast<std::intptr_t>(file.release())});
}

FolderLocks::~FolderLocks() {
  for (const Held& held : held_) ::CloseHandle(reinterpret_cast<HANDLE>(held.handle));
}

void RemoveStrayTemporaryFiles(const std::string& folder, const ProtectedFiles& keep) {
  std::vector<std::string> strays;
  ForEachName(folder, [&](const std::string& name) {
    if (IsTemporaryFileName(name)) strays.push_back(name);
  });
  for (const std::string& name : strays) {
    const std::string path = folder.empty() || IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
    // A live run of this program shares its file with no one that reads it: the open
    // fails then. Links are looked at, not followed.
    const Handle file =
        OpenHandle(Widen(path), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      continue;
    if (keep.Find(IdOf(info))) continue;
    // A live run elsewhere (the Linux program beside Wine) holds its lock.
    if (!HoldLiveLock(file.get())) continue;
    OVERLAPPED at{};
    ::UnlockFileEx(file.get(), 0, 1, 0, &at);
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose);
  }
}

namespace {

// Writes all of `bytes` to `file`; 0, or the system's error code.
int WriteAll(HANDLE file, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    if (!::WriteFile(file, bytes.data() + done, chunk, &put, nullptr)) return LastError();
    if (put == 0) return ERROR_DISK_FULL;
    done += put;
  }
  return 0;
}

// One read of `file`, 0 at the end; EFOpenError naming `name` on a failure.
std::size_t ReadFrom(HANDLE file, char* buffer, std::size_t max, const std::string& name) {
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(max, 1u << 30));
  if (!::ReadFile(file, buffer, chunk, &got, nullptr)) {
    const int error = LastError();
    if (error == ERROR_BROKEN_PIPE) return 0;  // the writing end of a pipe is closed: its end
    throw EFOpenError(name, ErrorText(error));
  }
  return got;
}

// A new file for reading and writing in `folder` (ending in a separator), shared with
// no one, which the system deletes when it is closed, however the process ends. Null
// with the system's error when none can be made.
Handle MakeFileDeletedOnClose(const std::wstring& folder) {
  const std::wstring stem = folder + L"folian" + std::to_wstring(::GetCurrentProcessId());
  for (int attempt = 0;; ++attempt) {
    const std::wstring path = stem + (attempt > 0 ? L"-" + std::to_wstring(attempt) : L"") + L".tmp";
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) return Handle(h);
    // Left by a process that had our number when the machine stopped: another name.
    if (::GetLastError() != ERROR_FILE_EXISTS || attempt == 100) return nullptr;
  }
}

// Copies what `from` gives, to its end, into a file in the temporary folder that is
// deleted when it is closed, and returns that file at its start: a pipe can be read
// only once, and a book is read twice. Memory stays one piece, whatever the book's
// size. EFOpenError naming `name` with the system's reason when the file cannot be
// made or written (a full disk).
Handle CopyToFileDeletedOnClose(HANDLE from, const std::string& name, const EndsAtZeroByte& endsAtZero,
                                std::optional<std::uint64_t>& endsAt) {
  const DWORD size = ::GetTempPathW(0, nullptr);  // with the final null
  std::wstring folder(size, L'\0');
  const DWORD length = size == 0 ? 0 : ::GetTempPathW(size, folder.data());
  if (length == 0 || length >= size) throw EFOpenError(name, ErrorText(LastError()));
  folder.resize(length);
  auto fail = [&](int error) {
    return EFOpenError(name, "the temporary folder " + Narrow(folder) + ": " + ErrorText(error));
  };
  Handle copy = MakeFileDeletedOnClose(folder);
  if (!copy) throw fail(LastError());
  endsAt = internal::CopyStream([&](char* buffer, std::size_t max) { return ReadFrom(from, buffer, max, name); },
                                [&](std::string_view bytes) {
                                  if (const int error = WriteAll(copy.get(), bytes)) throw fail(error);
                                },
                                endsAtZero);
  const LARGE_INTEGER start{};
  if (!::SetFilePointerEx(copy.get(), start, nullptr, FILE_BEGIN)) throw fail(LastError());
  return copy;
}

}  // namespace

ScratchFile ScratchFile::Make() noexcept {
  ScratchFile file;
  const DWORD size = ::GetTempPathW(0, nullptr);  // with the final null
  std::wstring folder(size, L'\0');
  const DWORD length = size == 0 ? 0 : ::GetTempPathW(size, folder.data());
  if (length == 0 || length >= size) return file;
  folder.resize(length);
  if (Handle made = MakeFileDeletedOnClose(folder)) file.handle_ = reinterpret_cast<std::intptr_t>(made.release());
  return file;
}

void ScratchFile::Close() noexcept {
  if (handle_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
}

void ScratchFile::Write(std::string_view bytes) noexcept {
  if (handle_ != kNone && WriteAll(reinterpret_cast<HANDLE>(handle_), bytes) != 0) Close();
}

bool ScratchFile::SeekTo(std::uint64_t offset) noexcept {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (handle_ != kNone && (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()) ||
                           !::SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN)))
    Close();
  return handle_ != kNone;
}

std::size_t ScratchFile::Read(char* buffer, std::size_t max, const std::string& name) {
  return handle_ == kNone ? 0 : ReadFrom(reinterpret_cast<HANDLE>(handle_), buffer, max, name);
}

InputFile::InputFile(const std::string& name, Source source, const EndsAtZeroByte& endsAtZero)
    : name_(name), handle_(0) {
  const bool standardInput = source == Source::StandardInput;
  Handle file;
  if (standardInput) {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE copy = nullptr;
    if (in == nullptr || in == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), in, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
      throw EFOpenError(name_, ErrorText(LastError()));
    file.reset(copy);
  } else {
    // Shared for reading only: no one writes the book while it is converted, and a book
    // that another program has open for writing cannot be opened.
    file = name.empty() ? nullptr : OpenHandle(Widen(name), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file) {
      const int error = name.empty() ? ERROR_PATH_NOT_FOUND : LastError();
      if (DirectoryExists(name)) throw EFOpenError(name_, kIsAFolder);
      throw EFOpenError(name_, ErrorText(error));
    }
  }
  const DWORD type = ::GetFileType(file.get());
  BY_HANDLE_FILE_INFORMATION info{};
  if (type == FILE_TYPE_DISK && ::GetFileInformationByHandle(file.get(), &info) &&
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    identity_ = IdOf(info);
    LARGE_INTEGER zero{}, at{};
    if (standardInput && ::SetFilePointerEx(file.get(), zero, &at, FILE_CURRENT))
      start_ = static_cast<std::uint64_t>(at.QuadPart);
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
    return;
  }
  if (standardInput) {
    handle_ =
        reinterpret_cast<std::intptr_t>(CopyToFileDeletedOnClose(file.get(), name_, endsAtZero, copyEndsAt_).release());
    return;
  }
  if (type == FILE_TYPE_DISK) throw EFOpenError(name_, kIsAFolder);
  throw ENotRegularBook(name_, type == FILE_TYPE_PIPE ? "a pipe" : "a device");
}

InputFile::~InputFile() {
  if (handle_ != 0) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::size_t InputFile::ReadSome(char* buffer, std::size_t max) {
  return ReadFrom(reinterpret_cast<HANDLE>(handle_), buffer, max, name_);
}

std::size_t InputFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t max) const {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(max, 1u << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, chunk, &got, &at)) {
    const int error = LastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    throw EFOpenError(name_, ErrorText(error));
  }
  return got;
}

std::optional<std::uint64_t> InputFile::FileSize() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

void InputFile::SeekStart() {
  LARGE_INTEGER start{};
  start.QuadPart = static_cast<LONGLONG>(start_);
  if (!::SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), start, nullptr, FILE_BEGIN))
    throw EFOpenError(name_, ErrorText(LastError()));
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateSingleDirectory(const std::string& path) { return ::CreateDirectoryW(Widen(path).c_str(), nullptr) != 0; }

int MakeLevel(std::string& path, std::size_t length) {
  const std::string level = path.substr(0, length);
  if (::CreateDirectoryW(Widen(level).c_str(), nullptr)) return 0;
  const int error = LastError();
  return DirectoryExists(level) ? 0 : error;
}

int CheckPathLength(std::string_view path) {
  const std::wstring wide = Widen(path);
  // Without the \\?\ prefix a folder's full path must leave room for an 8.3 file name
  // within MAX_PATH; with it, the system takes 32767 characters.
  const bool extended = wide.starts_with(L"\\\\?\\");
  const DWORD limit = extended ? 32767 : MAX_PATH - 12;
  const DWORD full =
      extended ? static_cast<DWORD>(wide.size() + 1) : ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (wide.size() >= 32767 || full == 0 || full > limit) return ERROR_FILENAME_EXCED_RANGE;
  std::size_t level = 0;
  for (const wchar_t c : wide) {
    level = c == L'\\' || c == L'/' ? 0 : level + 1;
    if (level > 255) return ERROR_FILENAME_EXCED_RANGE;
  }
  return 0;
}

bool FitsInOneName(std::string_view name) noexcept {
  // Each UTF-16 code unit comes of one to three bytes of UTF-8 (malformed bytes become
  // U+FFFD), so only names between the two bounds need counting.
  constexpr std::size_t kMaxUnits = 255;
  if (name.size() <= kMaxUnits) return true;
  if (name.size() > 3 * kMaxUnits) return false;
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  return units > 0 && static_cast<std::size_t>(units) <= kMaxUnits;
}

unsigned long internal::ProcessId() noexcept { return ::GetCurrentProcessId(); }
bool internal::IsNameTaken(int error) noexcept { return error == ERROR_FILE_EXISTS; }

void FileReplacer::UseFolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:") + 1;  // 0 when the path has no folder part
  if (!temp_.empty() && std::string_view(path).substr(0, cut) == folder_) return;
  folder_.assign(path, 0, cut);
  UseTemporaryName(0);
}

void FileReplacer::UseTemporaryName(int attempt) {
  temp_ = internal::TemporaryName(folder_, attempt > 0 ? std::optional(attempt) : std::nullopt);
  wideTemp_ = Widen(temp_);
}

void FileReplacer::CheckTarget(const std::string& path, const std::wstring& widePath) const {
  const DWORD there = ::GetFileAttributesW(widePath.c_str());
  if (there == INVALID_FILE_ATTRIBUTES) return;
  if ((there & FILE_ATTRIBUTE_REPARSE_POINT) && IsLink(widePath)) throw EPageInTheWay(path, "a symbolic link");
  if (there & FILE_ATTRIBUTE_DIRECTORY) throw EFCreateError(path, kIsAFolder);
  if (protected_ && !protected_->Empty())
    if (const std::optional<FileId> id = IdentifyFile(path)) RefuseProtected(path, *id);
}

int FileReplacer::TryReplace(const std::string& path, std::string_view bytes) {
  const std::wstring widePath = Widen(path);
  CheckTarget(path, widePath);
  UseFolderOf(path);
  for (int attempt = 1;; ++attempt) {
    int error = 0;
    {
      PendingFile pending(wideTemp_);
      // CREATE_NEW: never a file that is already there. Shared with no one that reads
      // or writes it while it is written; shared for deleting, so that it can be renamed
      // while this handle holds the live lock.
      Handle file = OpenHandle(wideTemp_, GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW);
      if (file) {
        HoldLiveLock(file.get());
        error = WriteAll(file.get(), bytes);
        if (error != 0) throw EWriteError(path + ": " + ErrorText(error), error);
        if (!MoveOver(wideTemp_, widePath)) throw EFCreateError(path, ErrorText(LastError()));
        pending.Forget();
        return 0;
      }
      error = LastError();
      pending.Forget();
    }
    if (error != ERROR_FILE_EXISTS || attempt == 100) return error;
    UseTemporaryName(attempt);  // left by a killed process that had the same number
  }
}

// Windows has no unnamed files: every page is written when it is put in its place.
UnnamedFile UnnamedFile::Make(const std::string&) noexcept { return {}; }
UnnamedFile::UnnamedFile(UnnamedFile&& other) noexcept : folder_(std::move(other.folder_)) {}
UnnamedFile& UnnamedFile::operator=(UnnamedFile&& other) noexcept {
  folder_ = std::move(other.folder_);
  return *this;
}
UnnamedFile::~UnnamedFile() = default;
void UnnamedFile::Write(std::string_view) noexcept {}

int FileReplacer::TryReplace(const std::string& path, std::string_view bytes, UnnamedFile&) {
  return TryReplace(path, bytes);
}

// Windows has no unnamed files: a built file always starts under a temporary name.
std::optional<int> FileBuilder::StartUnnamed(const std::string&) { return std::nullopt; }

int FileBuilder::StartNamed(std::string temp) {
  std::wstring wide = Widen(temp);
  // Shared for deleting only: it can be renamed, and removed by a stop, while open.
  Handle file = OpenHandle(wide, GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW);
  if (!file) return LastError();
  HoldLiveLock(file.get());
  temp_ = std::move(temp);
  wideTemp_ = std::move(wide);
  pendingBuilt.store(wideTemp_.c_str());
  handle_ = reinterpret_cast<std::intptr_t>(file.release());
  started_ = true;
  return 0;
}

void FileBuilder::Append(std::string_view bytes, const std::string& path) {
  if (const int error = WriteAll(reinterpret_cast<HANDLE>(handle_), bytes))
    throw EWriteError(path + ": " + ErrorText(error), error);
}

void FileBuilder::Discard() noexcept {
  if (!started_) return;
  if (!temp_.empty()) {
    ::DeleteFileW(wideTemp_.c_str());  // gone when the handle closes
    pendingBuilt.store(nullptr);
    temp_.clear();
  }
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  started_ = false;
}

FileBuilder::~FileBuilder() { Discard(); }

void FileReplacer::Name(const std::string& path, FileBuilder& built) {
  const std::wstring widePath = Widen(path);
  CheckTarget(path, widePath);
  if (!MoveOver(built.wideTemp_, widePath)) {
    const int error = LastError();
    throw EFCreateError(path, ErrorText(error), error);
  }
  pendingBuilt.store(nullptr);
  built.temp_.clear();
  built.Discard();
}

void EndCleanlyOnStop(StopNote note) {
  stopNote.store(note);
  ::SetConsoleCtrlHandler(OnConsoleStop, TRUE);
}

StopsHeld::StopsHeld() noexcept { ::AcquireSRWLockShared(&stopLock); }
StopsHeld::~StopsHeld() { ::ReleaseSRWLockShared(&stopLock); }

void TakeNoStopsOnThisThread() noexcept {}

}  // namespace folian::os
