#pragma once
// The file work of the conversion, over the host OS. Paths and texts are UTF-8.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ByteReader.h"
#include "Unicode.h"

namespace folian::os {

// Whether `c` separates directory levels: "/" everywhere, and "\" on Windows too.
bool IsSeparator(char c) noexcept;
// Whether `path[i]` is the colon after a drive letter ("C:"); never on POSIX.
bool IsDriveColon(std::string_view path, std::size_t i) noexcept;
// The separator put between a folder and a file name.
char Separator() noexcept;
// Whether the file system takes "Text1.WML" for "text1.wml" (Windows).
bool NamesIgnoreCase() noexcept;
// Whether the system drops blanks at the end of a name ("out " is "out": Windows).
bool DropsTrailingBlanks() noexcept;
// The length of the part of `path` that names a root, which is never created: "/",
// "C:", "C:\", "\\server\share\"; 0 for a relative path.
std::size_t RootLength(std::string_view path) noexcept;

// The system's reason for the failure `code` (errno on POSIX, GetLastError() on
// Windows), as one line without a final period.
std::string ErrorText(int code);

// A file's identity: device and inode on POSIX, volume serial number and file index on
// Windows. Two names with one identity name one file.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

struct FileIdHash {
  std::size_t operator()(const FileId& id) const noexcept {
    return std::hash<std::uint64_t>()(id.index * 0x9E3779B97F4A7C15u ^ id.volume);
  }
};

// Files that nothing written may replace or remove: the books of a run, by identity,
// with the names that messages give them. A set may lean on another (`more`), which
// must outlive it: a book's own run adds the book to its batch's set without a copy.
class ProtectedFiles {
 public:
  explicit ProtectedFiles(const ProtectedFiles* more = nullptr) noexcept : more_(more) {}
  void Add(const FileId& id, const std::string& name) { files_.try_emplace(id, name); }
  // The name of the protected file with this identity; null when there is none.
  const std::string* Find(const FileId& id) const {
    if (const auto found = files_.find(id); found != files_.end()) return &found->second;
    return more_ ? more_->Find(id) : nullptr;
  }
  bool Empty() const noexcept { return files_.empty() && (!more_ || more_->Empty()); }

 private:
  std::unordered_map<FileId, std::string, FileIdHash> files_;
  const ProtectedFiles* more_;
};

// The identity of the file that `path` names, following links; nullopt when there is
// none that can be looked at.
std::optional<FileId> IdentifyFile(const std::string& path);
// The identity of the file at standard input; nullopt for a pipe, a terminal or nothing.
std::optional<FileId> IdentifyStandardInput();
// When the file at `path` was last modified, in whole seconds since 1970-01-01 UTC;
// nullopt where it cannot be looked at.
std::optional<std::int64_t> ModifiedTime(const std::string& path);

// Calls `each` with every name in `folder` (not "." and ".."), one at a time, so that a
// folder of any size takes no memory; nothing when it cannot be read.
void ForEachName(const std::string& folder, const std::function<void(const std::string& name)>& each);

// Removes the file `path` (a link, not what it points to): 0, or the system's error code.
int RemoveFile(const std::string& path);

// Makes the standard descriptors 0, 1 and 2 valid, opening the null device on any that
// is closed, so that no file the program opens takes their numbers (and a message
// meant for stderr never lands in a book's copy or a page). Call once at start, before
// any file is opened. Nothing to do on Windows, whose handles are not small numbers.
void MakeStandardStreamsValid() noexcept;
// Whether standard stream `fd` (0, 1 or 2) was closed when MakeStandardStreamsValid ran.
bool StandardStreamWasClosed(int fd) noexcept;

// Whether a system error code says that the disk is full or that the process or the
// system has no more file handles: failures that freeing files held open may cure.
bool IsOutOfRoom(int systemError) noexcept;

// Removes from `folder` the temporary files ".folian<process id>.tmp" (and "-N"
// variants) that a run stopped by SIGKILL or a power cut left behind, leaving those
// that a live run is writing (each holds a lock on its file while it has that name,
// which runs of the Linux and the Windows program both see) and any of `keep`.
// Failures are ignored: a file that stays is only clutter.
void RemoveStrayTemporaryFiles(const std::string& folder, const ProtectedFiles& keep);
// Whether `name` is such a temporary file's name.
bool IsTemporaryFileName(std::string_view name) noexcept;

// The file in a folder whose lock a run holds while it writes there.
inline constexpr std::string_view kFolderLockName = ".folian.lock";

// One run at a time writes into a folder: a run holds a lock on the first byte of the
// file ".folian.lock" in each folder its files go to, taken as the temporary files'
// locks are, so that runs of the Linux and the Windows program see each other's. The
// file stays behind, unheld, once the run ends; it is never opened through a link, a
// FIFO or a device that stands at its name.
class FolderLocks {
 public:
  FolderLocks() noexcept = default;
  ~FolderLocks();  // every lock let go
  FolderLocks(const FolderLocks&) = delete;
  FolderLocks& operator=(const FolderLocks&) = delete;

  // Takes the lock of `folder` (a path), unless this set holds it already (by any name
  // of the folder). Throws EFolderBusy when another run holds it, ELockInTheWay when a
  // link, a FIFO, a device or a folder stands at the lock's name. Where the file cannot
  // be made at all (a folder that is not there, or that cannot be written), nothing is
  // held: the run's first file fails there and says why.
  void Hold(const std::string& folder);

 private:
  struct Held {
    FileId id;
    std::intptr_t handle;  // a descriptor on POSIX, a HANDLE on Windows
  };
  std::vector<Held> held_;
};

// Whether a text ends at its first zero byte, told from its first bytes (up to 512): a
// single-byte or UTF-8 text does, a UTF-16 one holds zero bytes in its characters.
using EndsAtZeroByte = std::function<bool(std::string_view head)>;

// A book, open for reading and shared for reading only until it is closed: it cannot
// be opened while another program writes it, nor written while it is open. A FIFO, a
// device or a socket is refused at once (ENotRegularBook), without waiting for a writer.
// Standard input is read where it stands when it is a file; anything else there (a
// pipe, a terminal) is copied at once, to its end, into a temporary file without a
// name (on Windows one deleted when it is closed), so that the book can be read more
// than once in little memory and no end of the process leaves the copy behind; where
// `endsAtZero` says so, the copy ends at the first zero byte, and the rest of standard
// input is not read (a text ends there anyway, and /dev/zero would fill the disk). Every
// other failure, and a book that comes out shorter when read again, throws EFOpenError
// with the book's name and the reason.
class InputFile final : public ByteReader {
 public:
  enum class Source { Path, StandardInput };
  // `name` is the file's path, or for standard input the name that messages use.
  explicit InputFile(const std::string& name, Source source = Source::Path, const EndsAtZeroByte& endsAtZero = {});
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::size_t Read(char* buffer, std::size_t max) override;
  void Rewind() override;
  // A regular file's size (from where it starts); slices read at offsets.
  std::optional<std::uint64_t> Size() override;
  std::unique_ptr<ByteReader> Slice(std::uint64_t from, std::uint64_t to) override;

  // The file's identity; nullopt for a book read from a pipe or a terminal.
  const std::optional<FileId>& Identity() const noexcept { return identity_; }
  const std::string& Name() const noexcept { return name_; }
  // Where a copy of standard input stopped at a zero byte: that byte's offset.
  const std::optional<std::uint64_t>& CopyEndsAtZeroByte() const noexcept { return copyEndsAt_; }

 private:
  class SliceReader;
  std::size_t ReadSome(char* buffer, std::size_t max);  // one read of the OS; 0 at the end
  // One read of the OS at `offset` of the file, from any thread; 0 at the end. On
  // Windows it moves the position that Read reads from (Rewind sets it again).
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t max) const;
  std::optional<std::uint64_t> FileSize() const;
  void SeekStart();

  std::string name_;
  std::intptr_t handle_;
  std::uint64_t start_ = 0;      // where the book starts in the file (standard input may be past 0)
  std::uint64_t position_ = 0;   // from the start
  std::uint64_t mustReach_ = 0;  // bytes that an earlier pass read
  std::optional<FileId> identity_;
  std::optional<std::uint64_t> copyEndsAt_;
};

// True when a directory (not a file) of this name exists.
bool DirectoryExists(const std::string& path);

// Creates one directory level; false when it could not be created.
bool CreateSingleDirectory(const std::string& path);

// Makes the level `path[0, length)` a folder: 0 when it is one now (made, or there
// already), else the system's error code.
int MakeLevel(std::string& path, std::size_t length);

// 0 when the system can take `path` as a name at all (its length, the length of each
// level), else the system's error code for a name too long.
int CheckPathLength(std::string_view path);

// Whether `name` is short enough for one level of a path: at most NAME_MAX bytes on
// POSIX, 255 UTF-16 code units on Windows.
bool FitsInOneName(std::string_view name) noexcept;

// A file made ahead of its name: on Linux an unnamed file (O_TMPFILE) in the folder it
// is meant for, gone when closed unless a FileReplacer gives it its name; so a worker
// thread can make and write the files while another names them in order. Empty
// elsewhere, or when the file could not be made: the file is then made the usual way,
// which reports what went wrong.
class UnnamedFile {
 public:
  UnnamedFile() noexcept = default;
  static UnnamedFile Make(const std::string& folder) noexcept;
  UnnamedFile(UnnamedFile&& other) noexcept;
  UnnamedFile& operator=(UnnamedFile&& other) noexcept;
  ~UnnamedFile();

  explicit operator bool() const noexcept { return fd_ >= 0; }
  // The folder as given to Make.
  const std::string& Folder() const noexcept { return folder_; }

  // Writes the file's bytes ahead of its naming, so that the FileReplacer only names it.
  // A failure gives the file up (it is closed, and empty): the file is then made and
  // written the usual way in its turn, which tells the failure.
  void Write(std::string_view bytes) noexcept;

 private:
  friend class FileReplacer;
  int fd_ = -1;
  bool written_ = false;
  std::string folder_;
};

// A file without a name in the temporary folder ($TMPDIR or /tmp; Windows' temporary
// folder), written and then read again, which no end of the process leaves behind: what
// a reader keeps of a book's first pass so as not to make it again. Empty where none
// could be made; a write that fails (a full disk) empties it too, and the caller does
// without it.
class ScratchFile {
 public:
  ScratchFile() noexcept = default;
  static ScratchFile Make() noexcept;
  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;
  ~ScratchFile();

  explicit operator bool() const noexcept { return handle_ != kNone; }
  void Write(std::string_view bytes) noexcept;
  // Back to the start, for reading; false (and empty) where it fails.
  bool Rewind() noexcept { return SeekTo(0); }
  // To `offset` bytes from the start, for reading; false (and empty) where it fails.
  bool SeekTo(std::uint64_t offset) noexcept;
  // Up to `max` bytes from where it stands; 0 at the end. A failure throws EStreamError
  // naming `name`.
  std::size_t Read(char* buffer, std::size_t max, const std::string& name);

 private:
  static constexpr std::intptr_t kNone = -1;
  void Close() noexcept;
  std::intptr_t handle_ = kNone;
};

class FileReplacer;

// A file written a piece at a time and named only when whole (a book's contents page,
// written as its pages are made, so that it is never held in memory whole): on Linux a
// file without a name in the target's folder; elsewhere a temporary file
// ".folian<process id>-N.tmp" there, which holds the live lock and which a stop of the
// process removes. One that is not named leaves nothing behind.
class FileBuilder {
 public:
  FileBuilder() noexcept = default;
  ~FileBuilder();
  FileBuilder(const FileBuilder&) = delete;
  FileBuilder& operator=(const FileBuilder&) = delete;

  // Starts the file in `folder`, which exists: 0, or the system's error code.
  int Start(const std::string& folder);
  bool Started() const noexcept { return started_; }
  // Appends `bytes`; EWriteError naming `path`, the name it is to take, when the write
  // stops short.
  void Append(std::string_view bytes, const std::string& path);

 private:
  friend class FileReplacer;
  // The system's parts of Start. A file without a name in `folder`: 0, or the system's
  // error code; nullopt where the system makes none there.
  std::optional<int> StartUnnamed(const std::string& folder);
  // The file `temp`, made new and holding the live lock: 0, or the system's error code.
  int StartNamed(std::string temp);
  void Discard() noexcept;
  bool started_ = false;
  std::intptr_t handle_ = 0;  // a descriptor on POSIX, a HANDLE on Windows
  std::string temp_;          // its temporary name, where it has one
#ifdef _WIN32
  std::wstring wideTemp_;
#endif
};

// Writes files whole: a file's name only ever shows a whole file, the old one or the
// new one, to a reader meanwhile as after any stop of the process (see
// EndCleanlyOnStop), and nothing is written through what stands at the name. On Linux a
// new file is first a file without a name in the target's folder (O_TMPFILE), linked to
// its name once written. Otherwise, and to replace a file, the bytes go to a temporary
// file in the target's folder, which then takes the target's name by a rename; the
// temporary name, ".folian<process id>.tmp", is reused from file to file. No fsync: the
// link or the rename is what makes the file whole for every reader; surviving a power
// failure is not asked for.
class FileReplacer {
 public:
  FileReplacer();
  ~FileReplacer();
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // Puts `bytes` at `path` as described above, sharing the file with no other program
  // while it is written. Returns 0, or the system's error code when the file cannot be
  // created (in a missing folder, among others); nothing has changed then.
  // Throws EPageInTheWay when a link, FIFO, device or socket stands at `path`,
  // EFCreateError when a folder stands there or the file there cannot be replaced
  // (read-only, open elsewhere), EWriteError when the write stops short (a full disk, a
  // file size limit).
  int TryReplace(const std::string& path, std::string_view bytes);
  // The same into `ahead`, an UnnamedFile made in the folder of `path`, when it is not
  // empty: it is written (unless its Write wrote `bytes` already), given its name and
  // closed.
  int TryReplace(const std::string& path, std::string_view bytes, UnnamedFile& ahead);

  // Gives the file that `built` holds (started, every piece appended) the name `path`, in
  // its folder, over a file there: the failures of TryReplace, thrown (EFCreateError with
  // the reason where the name cannot be taken).
  void Name(const std::string& path, FileBuilder& built);

  // Files that no file written may replace: a file of these at a target's name throws
  // EBookWouldBeOverwritten, as a last guard behind the run's own check. Null for none;
  // the set must outlive its use here.
  void Protect(const ProtectedFiles* files) noexcept { protected_ = files; }

 private:
  // Throws EBookWouldBeOverwritten when the file `id` at `path` is protected.
  void RefuseProtected(const std::string& path, const FileId& id) const;
  void UseFolderOf(const std::string& path);
#ifndef _WIN32
  // Writes `bytes` into the unnamed file `fd` (unless it is `written` already) and gives
  // it the name `path` (over a file there, through the temporary name): 0, or the
  // system's error code; nullopt when it cannot be linked here at all, so that the file
  // is to be made another way.
  std::optional<int> WriteAndName(int fd, const std::string& path, std::string_view bytes, bool written = false);
  void ReleaseFolder() noexcept;
  // The folder of the last target, opened once, so that its files are made and named in
  // it without a walk of its path each time; -1 where it could not be, or a file could
  // not be named through it (then the path serves).
  int folderFd_ = -1;
#else
  void UseTemporaryName(int attempt);  // the temporary name in folder_, another for each attempt
  // Only a file that may be replaced, or nothing, stands at `path`: throws EPageInTheWay
  // for a link, EFCreateError for a folder, EBookWouldBeOverwritten for a protected file.
  void CheckTarget(const std::string& path, const std::wstring& widePath) const;
#endif
  bool unnamedFirst_;  // a file without a name is tried first, until the system refuses one
  const ProtectedFiles* protected_ = nullptr;
  std::string folder_;  // the folder part of the last target, separator included
  std::string temp_;    // the temporary file's path in that folder
#ifdef _WIN32
  std::wstring wideTemp_;
#endif
};

// Makes a stop of the process leave no temporary file of a FileReplacer behind: on
// SIGINT, SIGTERM or SIGHUP (on Windows a console's Ctrl+C, Ctrl+Break or close) the
// file being written is removed and the process exits with 128 + the signal's number
// (Ctrl+Break counts as SIGBREAK, 21, and a console's close as SIGHUP). A signal that
// the process was started with ignored stays ignored. SIGXFSZ is ignored, so that a
// write past a file size limit fails as on a full disk. For programs that write their
// files on one thread. `note`, where given, says what the stop left before the process
// ends: on POSIX it runs in the signal handler (so it may do only what a handler may:
// read atomics, write(2)), on Windows on the console's own thread.
using StopNote = void (*)(int signal) noexcept;
void EndCleanlyOnStop(StopNote note = nullptr);

// While one lives, a stop of the process waits until it is gone, so that what the
// thread does meanwhile (name a page and count it) is done whole or not at all when
// the stop's note reads the count. Stops are taken on the thread that runs the
// conversion; its helper threads take none (TakeNoStopsOnThisThread).
class StopsHeld {
 public:
  StopsHeld() noexcept;
  ~StopsHeld();
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;
};

// For a helper thread, at its start: a stop signal goes to another thread (on Windows,
// where a stop comes on a thread of its own, nothing to do).
void TakeNoStopsOnThisThread() noexcept;

}  // namespace folian::os
