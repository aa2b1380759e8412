/*
 * Checks the file layer under a conversion on a real file system: reading books from files and
 * pipes, telling files apart by identity, replacing pages whole, locking folders, and ending
 * cleanly on a stop signal. The tests set up the state that another program or a killed run would
 * leave, call the layer, and then list the folder, so stray temporary files show up as well as
 * wrong bytes. Replacement is tried in both ways it can work, through an unnamed file and through
 * a temporary name. Some tests change process-wide state such as standard input, environment
 * variables, signal handlers or size limits and must put it back before later tests run. Tests
 * that end the process do so in a forked child.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "BookText.h"
#include "Exceptions.h"
#include "Os.h"
#include "PageWriter.h"
#include "TestFiles.h"

#ifdef _WIN32
#include <windows.h>

#include "Unicode.h"
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace folian {
namespace {

using test::TempDir;

// Gives 773 bytes: three rounds of all 256 values, then mixed line ends and 0x1A. A file opened in
// text mode on Windows would change the CR LF pairs and could take 0x1A for the end of the file.
std::string AllBytes() {
  std::string bytes;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes + "\r\n\n\r\x1A";
}

TEST(Os, FilesAreReadAndWrittenAsBytes) {
  TempDir dir;
  const std::string path = dir / "книга.txt";  // a Cyrillic name, UTF-8 inside the program
  os::WriteWholeFile(path, AllBytes());
  EXPECT_EQ(test::ReadBytes(path), AllBytes());
  EXPECT_EQ(os::ReadWholeFile(path), AllBytes());
  // Writing nothing over a filled file must leave it empty, not keep the old bytes.
  os::WriteWholeFile(path, "");
  EXPECT_EQ(os::ReadWholeFile(path), "");
}

TEST(Os, AFolderOrNothingCannotBeRead) {
  TempDir dir;
  // The empty path counts as a file that cannot be opened, not as the current folder.
  for (const std::string& path : {dir.Path(), dir / "missing", std::string()})
    EXPECT_THROW(os::ReadWholeFile(path), EFOpenError) << path;
}

TEST(Os, AnInputFileReadsAgainAfterRewind) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", AllBytes());
  os::InputFile file(dir / "book.txt");
  // The second pass starts after the first has hit the end of the file, so Rewind has to clear
  // that state as well. 773 bytes in pieces of 100 end with a part of 73.
  for (int pass = 0; pass < 2; ++pass) {
    std::string bytes;
    char buffer[100];
    while (const std::size_t n = file.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
    EXPECT_EQ(bytes, AllBytes());
    file.Rewind();
  }
}

// Standard input is the reading end of a pipe that a thread fills with `bytes`, and
// the temporary folder is `folder`, while the object lives.
class PipedStandardInput {
 public:
  PipedStandardInput(std::string bytes, const std::string& folder) {
#ifdef _WIN32
    HANDLE reader = nullptr, writer = nullptr;
    EXPECT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    // The old handle is kept so that the destructor can put it back.
    savedInput_ = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, reader);
    pipe_ = reader;
    std::wstring was(32767, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"TMP", was.data(), static_cast<DWORD>(was.size()));
    // A length of 0 means no value, and one not below the buffer size means that the text was not
    // copied. Both are treated as no saved value.
    hadFolder_ = length > 0 && length < was.size();
    savedFolder_ = was.substr(0, hadFolder_ ? length : 0);
    SetEnvironmentVariableW(L"TMP", Widen(folder + "\\").c_str());
    // The thread owns the writing end and its own copy of the bytes. Writing here instead would
    // block the constructor once the pipe is full, as nothing reads yet.
    writer_ = std::thread([writer, bytes = std::move(bytes)] {
      for (std::size_t done = 0; done < bytes.size();) {
        DWORD put = 0;
        // The write fails once the reading end is closed, which ends the thread when a test stops
        // reading early.
        if (!WriteFile(writer, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put, nullptr)) break;
        done += put;
      }
      // Closing the writing end is what gives the reader its end of file.
      CloseHandle(writer);
    });
#else
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    // The duplicate keeps the real standard input open while descriptor 0 stands for the pipe.
    savedInput_ = ::dup(STDIN_FILENO);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    savedPipeSignal_ = std::signal(SIGPIPE, SIG_IGN);  // a reader that gave up ends the writer
    const char* was = std::getenv("TMPDIR");
    // An unset variable and an empty one are kept apart, so that the destructor restores the right
    // one.
    hadFolder_ = was != nullptr;
    // Copied now, because the setenv call below may invalidate the pointer that getenv returned.
    savedFolder_ = was ? was : "";
    ::setenv("TMPDIR", folder.c_str(), 1);
    // The writing end belongs to the thread, which closes it after the last byte; without that
    // close the reader would wait forever for more.
    writer_ = std::thread([writer = ends[1], bytes = std::move(bytes)] {
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(writer, bytes.data() + done, bytes.size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
      }
      ::close(writer);
    });
#endif
  }
  // Standard input is put back and the pipe's reading end closed before the join. A writer blocked
  // on a full pipe then gets an error and ends; joining first could wait forever.
  ~PipedStandardInput() {
#ifdef _WIN32
    SetStdHandle(STD_INPUT_HANDLE, savedInput_);
    CloseHandle(pipe_);
    writer_.join();
    SetEnvironmentVariableW(L"TMP", hadFolder_ ? savedFolder_.c_str() : nullptr);
#else
    ::dup2(savedInput_, STDIN_FILENO);
    ::close(savedInput_);
    writer_.join();
    // Restored only after the thread has ended, since until then its write may still raise
    // SIGPIPE, which by default kills the process.
    std::signal(SIGPIPE, savedPipeSignal_);
    if (hadFolder_)
      ::setenv("TMPDIR", savedFolder_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
#endif
  }
  // The object stands for the process's one standard input, and a second copy would restore it
  // twice.
  PipedStandardInput(const PipedStandardInput&) = delete;
  PipedStandardInput& operator=(const PipedStandardInput&) = delete;

 private:
#ifdef _WIN32
  HANDLE savedInput_ = nullptr;
  HANDLE pipe_ = nullptr;
  std::wstring savedFolder_;
#else
  int savedInput_ = -1;
  void (*savedPipeSignal_)(int) = SIG_DFL;
  std::string savedFolder_;
#endif
  // Tells whether the variable is to be set again or removed.
  bool hadFolder_ = false;
  std::thread writer_;
};

// Reads until a read gives 0 bytes, which is the end; shorter reads before that are normal and do
// not stop the loop.
std::string ReadToEnd(ByteReader& file) {
  std::string bytes;
  char buffer[70000];
  while (const std::size_t n = file.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

// Bigger than a pipe holds, so the book is copied while it is still being written.
TEST(Os, APipedBookIsReadTwiceFromACopyThatNothingLeavesBehind) {
  TempDir temporary;
  std::string book;
  while (book.size() < (3 << 20)) book += AllBytes();
  {
    // Declared before the file, so it is destroyed after it: the input lets go of its copy first,
    // then the pipe and the temporary folder setting are restored.
    const PipedStandardInput piped(book, temporary.Path());
    os::InputFile file("standard input", os::InputFile::Source::StandardInput);
    // A book from a pipe has no file of its own that a page could replace, so there is no identity
    // to compare.
    EXPECT_EQ(file.Identity(), std::nullopt);
#ifdef _WIN32
    // The copy has a name while it is open, and no one else may open it.
    const std::vector<std::string> names = test::List(temporary.Path());
    ASSERT_EQ(names.size(), 1u);
    const HANDLE other =
        CreateFileW(Widen(temporary / names[0]).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    // This open offers every kind of sharing, so the refusal comes from the copy's own handle,
    // which shares nothing.
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
#else
    EXPECT_EQ(test::List(temporary.Path()), std::vector<std::string>{});  // the copy has no name
#endif
    EXPECT_EQ(ReadToEnd(file), book);
    file.Rewind();
    // The pipe can be read just once, so equal bytes on the second pass show that they come from
    // the copy.
    EXPECT_EQ(ReadToEnd(file), book);
  }
  // Both objects are gone here, and on Windows the named copy must have been deleted with them.
  EXPECT_EQ(test::List(temporary.Path()), std::vector<std::string>{});
}

TEST(Os, ATemporaryFolderThatTakesNoFileFailsNamingStandardInput) {
#ifdef _WIN32
  TempDir dir;
  const std::string folder = dir / "missing";
  // The doubled backslash is the separator that the piped input adds when it sets TMP.
  const std::string reason = "the temporary folder " + folder + "\\: " + os::ErrorText(ERROR_PATH_NOT_FOUND);
#else
  // A folder where even root makes no file.
  const std::string folder = "/proc";
  const std::string reason = "the temporary folder /proc: ";
#endif
  const PipedStandardInput piped("text", folder);
  try {
    os::InputFile file("standard input", os::InputFile::Source::StandardInput);
    ADD_FAILURE() << "no failure";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file standard input");
#ifdef _WIN32
    EXPECT_EQ(e.Detail(), reason);
#else
    // The system's reason after the prefix may vary, so the test asks only that there is some
    // text.
    EXPECT_EQ(e.Detail().substr(0, reason.size()), reason);
    EXPECT_GT(e.Detail().size(), reason.size());
#endif
  }
}

TEST(Os, AFileReadInPartsAtOffsetsGivesItsBytes) {
  TempDir dir;
  std::string bytes;
  // Lines end in LF when i is a multiple of 3 and in CR LF otherwise, so a cut between parts can
  // fall near either kind.
  for (int i = 0; i < 3000; ++i) bytes += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
  test::WriteBytes(dir / "book.txt", bytes);
  os::InputFile file(dir / "book.txt");
  std::string joined;
  // Joined in order, the parts must give each byte once: an overlap would repeat some and a gap
  // would lose some.
  for (const auto& part : file.Parts(3, 0)) {
    char buffer[1000];
    while (const std::size_t n = part->Read(buffer, sizeof buffer)) joined.append(buffer, n);
  }
  EXPECT_EQ(joined, bytes);
  // Then the whole from its start, as the second pass reads it.
  BookText book(file, 0);
  // Length is that of the joined text, in which lone LFs have become CR LF, so it is larger than
  // the file.
  std::string text(book.Length(), '\0');
  EXPECT_EQ(book.Read(text.data(), text.size()), JoinLines(bytes).size());
  EXPECT_EQ(text, JoinLines(bytes));
}

#ifndef _WIN32
TEST(Os, AFilePastFourGiBIsReadAtItsOffsets) {
  // Sparse: only the last bytes are written, past 2^32 and not at a block's start, so
  // that offsets and sizes held in 32 bits would miss them.
  TempDir dir;
  // This is 5368709123. Cut to 32 bits it would be 1073741827, a place inside the hole that reads
  // as zeros.
  constexpr std::uint64_t kTail = (std::uint64_t{5} << 30) + 3;
  const int fd = ::open((dir / "big.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Writing at an offset past the end leaves a hole, so the file takes almost no disk space.
  ASSERT_EQ(::pwrite(fd, "tail", 4, static_cast<off_t>(kTail)), 4);
  ::close(fd);
  os::InputFile file(dir / "big.txt");
  EXPECT_EQ(file.Size(), kTail + 4);
  char buffer[16];
  // The end is exclusive: from two bytes before the tail to the file's end is 6 bytes, the two
  // zeros of the hole and the four letters.
  const auto slice = file.Slice(kTail - 2, kTail + 4);
  ASSERT_EQ(slice->Read(buffer, sizeof buffer), 6u);
  // The length is given because the expected text starts with NULs.
  EXPECT_EQ(std::string(buffer, 6), std::string("\0\0tail", 6));
  EXPECT_EQ(slice->Read(buffer, sizeof buffer), 0u);
}

TEST(Os, ABookThatShrinksBetweenPassesFails) {
  // The first pass in one piece, and split between threads (the file read at offsets).
  for (const std::uint64_t splitFrom : {std::uint64_t{UINT64_MAX}, std::uint64_t{0}}) {
    TempDir dir;
    const std::string bytes = "line\r\n" + std::string(5000, 'x') + "\nend";
    test::WriteBytes(dir / "book.txt", bytes);
    os::InputFile file(dir / "book.txt");
    BookText book(file, splitFrom);
    // 5010 bytes become 5013 characters: the lone LF gains a CR and the last line gains a CR LF.
    EXPECT_EQ(book.Length(), JoinLines(bytes).size()) << splitFrom;
    test::WriteBytes(dir / "book.txt", "short");  // the same file, truncated by another program
    char buffer[8192];
    // The length was promised by the first pass, so a shorter second pass has to fail; returning
    // less would leave pages already counted without text.
    EXPECT_THROW(book.Read(buffer, sizeof buffer), EBookChanged) << splitFrom;
  }
}

TEST(Os, AFileThatShrinksWhileItsPartsAreReadFails) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", std::string(5000, 'x'));
  os::InputFile file(dir / "book.txt");
  const auto parts = file.Parts(2, 0);
  ASSERT_EQ(parts.size(), 2u);
  test::WriteBytes(dir / "book.txt", "short");
  char buffer[8192];
  // The first part still gets the 5 bytes that are left. Only the next read finds the file ending
  // before the part does.
  EXPECT_EQ(parts[0]->Read(buffer, sizeof buffer), 5u);
  EXPECT_THROW(parts[0]->Read(buffer, sizeof buffer), EBookChanged);
  // The second part starts beyond the new end, so its first read fails.
  EXPECT_THROW(parts[1]->Read(buffer, sizeof buffer), EBookChanged);
}
#endif

#ifdef _WIN32
constexpr int kNoSuchFile = ERROR_FILE_NOT_FOUND;
#else
// The expected wording is looked up from this number, so the test does not depend on the system's
// message text.
constexpr int kNoSuchFile = ENOENT;
#endif

TEST(Os, FailuresCarryTheFileAndTheReason) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", AllBytes());
  struct {
    std::string path;
    std::string detail;
  } cases[] = {
      {dir / "missing.txt", os::ErrorText(kNoSuchFile)},
      {dir.Path(), "Is a directory"},
  };
  for (const auto& c : cases) {
    try {
      os::ReadWholeFile(c.path);
      ADD_FAILURE() << c.path;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file " + c.path);
      EXPECT_EQ(e.Detail(), c.detail);
    }
  }
#ifndef _WIN32
  os::InputFile file(dir / "book.txt");
  char buffer[4096];
  while (file.Read(buffer, sizeof buffer)) {
  }
  // The first pass has read all 773 bytes; the second finds 5. The loop is needed because those 5
  // may be handed out before the failure is seen.
  file.Rewind();
  test::WriteBytes(dir / "book.txt", "short");
  try {
    while (file.Read(buffer, sizeof buffer)) {
    }
    ADD_FAILURE() << "no failure for a book that shrank";
  } catch (const EBookChanged& e) {
    EXPECT_EQ(e.Message(), "The book " + dir / "book.txt" + " changed while it was read");
    EXPECT_EQ(e.Detail(), "it became shorter");
  }
#endif
}

TEST(Os, OneFileHasOneIdentityWhateverItsName) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", "text");
  test::WriteBytes(dir / "other.txt", "text");
  test::HardLink(dir / "book.txt", dir / "link.txt");
  const std::optional<os::FileId> book = os::IdentifyFile(dir / "book.txt");
  // Two missing identities would compare as equal, so the first must be known to hold a value.
  ASSERT_TRUE(book);
  EXPECT_EQ(os::IdentifyFile(dir / "link.txt"), book);
  // The two files hold the same text, so identity is about the file and not its content.
  EXPECT_NE(os::IdentifyFile(dir / "other.txt"), book);
  EXPECT_EQ(os::IdentifyFile(dir / "missing.txt"), std::nullopt);
  // An opened book must report the same identity as a lookup by path, since the two are compared
  // when pages are checked against books.
  EXPECT_EQ(os::InputFile(dir / "link.txt").Identity(), book);
}

// The temporary name contains this number, which lets a test build the name that a replacer would
// try first.
int ProcessNumber() {
#ifdef _WIN32
  return static_cast<int>(GetCurrentProcessId());
#else
  return static_cast<int>(getpid());
#endif
}

// Both ways of writing a file whole: unnamed first (Linux), and by a temporary name.
constexpr bool kUnnamedFirst[] = {true, false};

TEST(Os, AFileIsReplacedWholeAndNothingElseStays) {
  for (const bool unnamedFirst : kUnnamedFirst) {
    TempDir dir;
    const std::string path = dir / "text0.wml";
    // Far longer than the new content, so a write in place that did not cut the file would leave
    // old bytes behind.
    test::WriteBytes(path, std::string(50000, 'z'));
    // What a killed process of the same number left under the temporary name stays as it is.
    const std::string stale = dir / (".folian" + std::to_string(ProcessNumber()) + ".tmp");
    // The name is taken already, so the replacer has to choose another and may neither reuse nor
    // delete this file.
    test::WriteBytes(stale, "stale");
    os::FileReplacer replacer = test::MakeReplacer(unnamedFirst);
    EXPECT_EQ(replacer.TryReplace(path, "new"), 0);
    EXPECT_EQ(replacer.TryReplace(dir / "text1.wml", "next"), 0);
    EXPECT_EQ(test::ReadBytes(path), "new");
    EXPECT_EQ(test::ReadBytes(dir / "text1.wml"), "next");
    EXPECT_EQ(test::ReadBytes(stale), "stale");
    // Removed by the test itself, so that the list below shows only what the replacer left.
    test::Remove(stale);
    EXPECT_EQ(test::List(dir.Path()), (std::vector<std::string>{"text0.wml", "text1.wml"})) << unnamedFirst;
    // A missing folder: the system's reason, and nothing made.
    EXPECT_NE(replacer.TryReplace(dir / "missing" + os::Separator() + "text0.wml", "x"), 0);
    EXPECT_EQ(test::List(dir.Path()), (std::vector<std::string>{"text0.wml", "text1.wml"})) << unnamedFirst;
  }
}

TEST(Os, NoFileReplacesAProtectedOne) {
  for (const bool unnamedFirst : kUnnamedFirst) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", "the book");
    // The page's name leads to the book's own file, a case that comparing paths would miss.
    test::HardLink(dir / "book.txt", dir / "text0.wml");
    os::ProtectedFiles books;
    books.Add(*os::IdentifyFile(dir / "book.txt"), "book.txt");
    os::FileReplacer replacer = test::MakeReplacer(unnamedFirst);
    // The replacer is given a pointer, so the set must live as long as the replacer uses it.
    replacer.Protect(&books);
    try {
      replacer.TryReplace(dir / "text0.wml", "a page");
      ADD_FAILURE() << "replaced, unnamed first " << unnamedFirst;
    } catch (const EBookWouldBeOverwritten& e) {
      EXPECT_EQ(e.Message(),
                "The book book.txt is among the pages to be written to " + dir.Path() + "; it would be overwritten");
    }
    // The book is read under its other name: both names must still lead to the same untouched
    // bytes.
    EXPECT_EQ(test::ReadBytes(dir / "book.txt"), "the book");
    EXPECT_EQ(test::List(dir.Path()), (std::vector<std::string>{"book.txt", "text0.wml"}));
    // Any other file is replaced as usual.
    test::WriteBytes(dir / "text1.wml", "old");
    EXPECT_EQ(replacer.TryReplace(dir / "text1.wml", "new"), 0);
    EXPECT_EQ(test::ReadBytes(dir / "text1.wml"), "new");
  }
}

TEST(Os, TemporaryFileNames) {
  // The accepted form is a number, or two numbers joined by a dash, between the fixed start and
  // end.
  for (const char* name : {".folian1.tmp", ".folian123-4.tmp"}) EXPECT_TRUE(os::IsTemporaryFileName(name)) << name;
  // Each name breaks one part of the form: no number, nothing after the dash, a letter, no leading
  // dot, text after the end, nothing before the dash, a third number.
  for (const char* name : {".folian.tmp", ".folian12-.tmp", ".folianx.tmp", "folian1.tmp", ".folian1.tmp2",
                           ".folian-1.tmp", ".folian1-2-3.tmp"})
    EXPECT_FALSE(os::IsTemporaryFileName(name)) << name;
}

// A temporary file as a live run holds it while it has its name: open, and locked.
class LiveTemporaryFile {
 public:
  // Creates the file first and then opens it again to hold the lock, so the lock belongs to the
  // handle this object keeps.
  explicit LiveTemporaryFile(const std::string& path) {
    test::WriteBytes(path, "being written");
#ifdef _WIN32
    // As a run of the Linux program beside Wine holds it: shared, and locked.
    file_ = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    OVERLAPPED at{};
    // Locks one byte at offset 0, the offset being taken from the zeroed structure, and fails
    // instead of waiting if another holds it.
    EXPECT_TRUE(LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
#else
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    // Zeroed because this kind of lock requires the process field to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    // An open file description lock conflicts with another open of the same file even in one
    // process. An ordinary record lock would not, and the cleanup under test would see the file as
    // free.
    EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &lock), 0);
#endif
  }
  // Closing the file releases the lock with it.
  ~LiveTemporaryFile() {
#ifdef _WIN32
    CloseHandle(file_);
#else
    close(fd_);
#endif
  }

 private:
#ifdef _WIN32
  HANDLE file_;
#else
  int fd_;
#endif
};

TEST(Os, StrayTemporaryFilesOfDeadRunsAreRemoved) {
  TempDir dir;
  // The first two names are of dead runs and must go. The third has a temporary name but is
  // protected as a book below, and the last two do not have the form.
  for (const char* name : {".folian1.tmp", ".folian2-1.tmp", ".folian5.tmp", "notes.tmp", "text0.wml"})
    test::WriteBytes(dir / name, "x");
  const LiveTemporaryFile live(dir / ".folian3.tmp");
  os::ProtectedFiles books;
  books.Add(*os::IdentifyFile(dir / ".folian5.tmp"), "a book");
  // A file is removed only if its name has the form, no live run holds its lock, and it is not a
  // protected book. Without the last rule a book with an unlucky name would be lost.
  os::RemoveStrayTemporaryFiles(dir.Path(), books);
  EXPECT_EQ(test::List(dir.Path()),
            (std::vector<std::string>{".folian3.tmp", ".folian5.tmp", "notes.tmp", "text0.wml"}));
}

// A folder's lock is held by one set at a time (two runs stand for two sets: the lock
// belongs to the file as opened), by any name of the folder, until the set is gone; the
// lock's file stays, and a file at its name keeps its bytes.
TEST(Os, OneRunAtATimeHoldsAFoldersLock) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", "a book");
  // The lock's name leads to a book, so taking the lock must not empty, write or delete the file.
  test::HardLink(dir / "book.txt", dir / ".folian.lock");
  {
    os::FolderLocks run;
    run.Hold(dir.Path());
    // Folders are compared by what they are, not by their text. A second try at the same lock
    // would otherwise fail against this set's own hold.
    run.Hold(dir / ".");  // the same folder: held already
    os::FolderLocks other;
    try {
      other.Hold(dir.Path());
      ADD_FAILURE() << "two runs hold the lock";
    } catch (const EFolderBusy& e) {
      EXPECT_EQ(e.Message(), "another run is writing into " + dir.Path());
    }
  }
  os::FolderLocks next;
  // Works because the first set was destroyed at the end of the block, although its lock file is
  // still there.
  next.Hold(dir.Path());
  EXPECT_EQ(test::ReadBytes(dir / ".folian.lock"), "a book");
  EXPECT_EQ(test::ReadBytes(dir / "book.txt"), "a book");
}

#ifndef _WIN32
TEST(Os, NothingStandingAtAFoldersLockIsOpened) {
  TempDir dir;
  test::WriteBytes(dir / "target", "keep");
  // Each entry pairs a maker with the words the message must use. The lambdas capture nothing, so
  // they convert to plain function pointers.
  for (const auto& [make, kind] : std::initializer_list<std::pair<int (*)(const std::string&), const char*>>{
           {[](const std::string& p) { return ::symlink("target", p.c_str()); }, "a symbolic link"},
           {[](const std::string& p) { return ::mkfifo(p.c_str(), 0666); }, "a FIFO"},
           {[](const std::string& p) { return ::mkdir(p.c_str(), 0777); }, "a folder"}}) {
    ASSERT_EQ(make(dir / ".folian.lock"), 0) << kind;
    os::FolderLocks run;
    try {
      // Opening would follow the link to the target, could wait on the FIFO, or fail unclearly on
      // the folder, so the kind is found and named instead.
      run.Hold(dir.Path());
      ADD_FAILURE() << kind << " was opened";
    } catch (const ELockInTheWay& e) {
      EXPECT_EQ(e.Message(),
                "Cannot lock the folder's file " + dir / ".folian.lock" + ": " + kind + " stands in its place");
    }
    // Removes the link itself, not its target, and clears the name for the next kind.
    std::filesystem::remove(dir / ".folian.lock");
  }
  EXPECT_EQ(test::ReadBytes(dir / "target"), "keep");
  // A folder that is not there holds no lock and makes nothing: the first file says why.
  os::FolderLocks run;
  run.Hold(dir / "missing");
  EXPECT_FALSE(test::Exists(dir / "missing"));
}
#endif

TEST(Os, AFileMadeAheadIsWrittenAndNamedInItsTurn) {
  TempDir dir;
  // Longer than the new page, so leftovers of the old content would show.
  test::WriteBytes(dir / "text1.wml", std::string(50000, 'z'));  // a page of an earlier book
  os::FileReplacer replacer;
  // In the first round TryReplace writes the bytes into the prepared file; in the second they are
  // there already. By then both names are taken.
  for (const bool writtenAhead : {false, true}) {
    for (const char* name : {"text0.wml", "text1.wml"}) {  // a new name, a name taken
      os::UnnamedFile ahead = os::UnnamedFile::Make(dir.Path());
#ifdef __linux__
      EXPECT_TRUE(ahead);
#else
      EXPECT_FALSE(ahead) << "no unnamed files here: each file is made when it is put in place";
#endif
      const std::string bytes = name + std::string(writtenAhead ? " written ahead" : "");
      if (writtenAhead) ahead.Write(bytes);
      // The bytes are passed even if already written: where no unnamed file could be made, they
      // are needed to make the file now.
      EXPECT_EQ(replacer.TryReplace(dir / name, bytes, ahead), 0);
      EXPECT_FALSE(ahead) << "used, and closed";
      // A second write of the same bytes would double the content.
      EXPECT_EQ(test::ReadBytes(dir / name), bytes) << "written once";
    }
  }
  {
    // Destroyed without being given a name, so the system frees it and the list below does not
    // show it.
    os::UnnamedFile dropped = os::UnnamedFile::Make(dir.Path());
    dropped.Write("never named");
  }
  // Failure gives an empty object, not an exception; the later replacement then reports the
  // reason.
  EXPECT_FALSE(os::UnnamedFile::Make(dir / "missing"));
  EXPECT_EQ(test::List(dir.Path()), (std::vector<std::string>{"text0.wml", "text1.wml"}));
}

TEST(Os, FilesGoToTheFolderMadeAgainAtTheirPath) {
  // The folder is opened once for its files; removed and made again meanwhile, the next
  // files still go to the folder at their path, made ahead or not.
  TempDir dir;
  const std::string folder = dir / "pages";
  os::FileReplacer replacer;
  // The first round lets the replacer open the folder. The next two reach it with a folder that
  // has been deleted since, so an open handle alone is not enough to find the right place.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(ForceDirectories(folder), 0);
    // Made in the new folder, while the replacer may still hold the old one from the round before.
    os::UnnamedFile ahead = os::UnnamedFile::Make(folder);
    EXPECT_EQ(replacer.TryReplace(folder + "/text0.html", "made ahead", ahead), 0) << round;
    EXPECT_EQ(replacer.TryReplace(folder + "/text1.html", "made in its turn"), 0) << round;
    EXPECT_EQ(test::List(folder), (std::vector<std::string>{"text0.html", "text1.html"})) << round;
    EXPECT_EQ(test::ReadBytes(folder + "/text0.html"), "made ahead");
    std::filesystem::remove_all(folder);
  }
}

TEST(Os, NothingIsWrittenThroughWhatStandsAtAFilesName) {
  for (const bool unnamedFirst : kUnnamedFirst) {
    TempDir dir;
    test::WriteBytes(dir / "target", "keep");
    test::MakeFolder(dir / "folder");
    os::FileReplacer replacer = test::MakeReplacer(unnamedFirst);
    try {
      // A folder at the name is an error with its own reason, and the folder stays.
      replacer.TryReplace(dir / "folder", "x");
      ADD_FAILURE() << "a folder was replaced";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file " + dir / "folder");
      EXPECT_EQ(e.Detail(), "Is a directory");
    }
#ifndef _WIN32
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    for (const auto& [name, kind] : {std::pair{"link", "a symbolic link"}, std::pair{"fifo", "a FIFO"}}) {
      for (const bool madeAhead : {false, true}) {
        // An empty object stands for no file made ahead, so both ways go through the same call.
        os::UnnamedFile ahead = madeAhead ? os::UnnamedFile::Make(dir.Path()) : os::UnnamedFile();
        try {
          // Renaming over a link or a FIFO would remove it, and opening it would write through it
          // or wait, so both are refused by kind.
          replacer.TryReplace(dir / name, "x", ahead);
          ADD_FAILURE() << name << " was written";
        } catch (const EPageInTheWay& e) {
          EXPECT_EQ(e.Message(), "Cannot write the page " + dir / name + ": " + kind + " stands in its place");
        }
      }
    }
    EXPECT_EQ(test::ReadBytes(dir / "target"), "keep");
    // All four entries are still there, and no temporary file of the refused pages was left.
    EXPECT_EQ(test::List(dir.Path()), (std::vector<std::string>{"fifo", "folder", "link", "target"}));
#else
    EXPECT_EQ(test::List(dir.Path()), (std::vector<std::string>{"folder", "target"}));
#endif
  }
}

#ifndef _WIN32
TEST(Os, BooksThatAreNotRegularFilesAreRefusedAtOnce) {
  TempDir dir;
  // Opening a FIFO for reading normally waits for a writer. None exists here, so a plain open
  // would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir / "socket";
  // The address has a small fixed array for the path. The strict comparison leaves room for the
  // closing NUL, which the zeroed structure already holds.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  // Binding is what creates the socket file; no one needs to connect to it.
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct {
    std::string path;
    std::string kind;
  } cases[] = {{dir / "fifo", "a FIFO"}, {"/dev/null", "a device"}, {socketPath, "a socket"}};
  for (const auto& c : cases) {
    try {
      os::InputFile file(c.path);
      ADD_FAILURE() << c.path << " was opened";
    } catch (const ENotRegularBook& e) {
      EXPECT_EQ(e.Message(), "The book " + c.path + " is " + c.kind + ", not a regular file");
    }
  }
  ::close(listening);
}

// A file size limit makes writes stop short, as a full disk does.
TEST(Os, AWriteThatStopsShortNamesTheFileAndLeavesNothing) {
  for (const bool unnamedFirst : kUnnamedFirst) {
    TempDir dir;
    test::WriteBytes(dir / "text1.wml", "old");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Crossing the limit raises SIGXFSZ, which by default kills the process. Ignored, the write
    // fails with EFBIG and the code under test can report it.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit is lowered, so it can be raised again below without special rights.
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    os::FileReplacer replacer = test::MakeReplacer(unnamedFirst);
    for (const char* name : {"text0.wml", "text1.wml"}) {
      try {
        // At most 1000 of the 5000 bytes fit. A short write is thrown as a write error, unlike a
        // missing folder, which comes back as a number.
        replacer.TryReplace(dir / name, std::string(5000, 'x'));
        ADD_FAILURE() << "no failure";
      } catch (const EWriteError& e) {
        EXPECT_EQ(e.Detail(), dir / name + ": " + os::ErrorText(EFBIG));
      }
    }
    // The limit holds for the whole process, so it is lifted before later tests write larger
    // files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    // The new page was not made and the old one kept its bytes, so a failed write never reaches
    // the final name.
    EXPECT_EQ(test::List(dir.Path()), std::vector<std::string>{"text1.wml"}) << unnamedFirst;
    EXPECT_EQ(test::ReadBytes(dir / "text1.wml"), "old");
  }
}

// A process stopped while it writes a file under the temporary name leaves no trace of
// it, and ends with 128 + the signal.
TEST(Os, AStopRemovesTheFileBeingWritten) {
  TempDir dir;
  // 64 MiB, so that the write lasts long enough for the parent to see the temporary file and stop
  // the child in the middle.
  constexpr std::size_t kSize = 64 << 20;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Installed in the child alone, so the test program keeps its own signal handling.
    os::EndCleanlyOnStop();
    // The way through a temporary name is forced: an unnamed file vanishes by itself and would
    // show nothing.
    os::FileReplacer replacer = test::MakeReplacer(false);
    replacer.TryReplace(dir / "text0.wml", std::string(kSize, 'x'));
    // Leaves without running destructors, which would delete the scratch folder that the parent
    // still checks.
    _exit(0);
  }
  // The state to stop it in: its temporary file exists.
  const std::string temp = dir / (".folian" + std::to_string(child) + ".tmp");
  int status = 0;
  // Stays 0 while the child runs. The loop below polls for the file and also stops if the child
  // ends, so a failed child cannot hang the test.
  pid_t ended = 0;
  while (!test::Exists(temp) && (ended = waitpid(child, &status, WNOHANG)) == 0) usleep(100);
  ASSERT_EQ(ended, 0) << "the writer ended before its file appeared";
  kill(child, SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must exit by itself after its cleanup; death by the signal would make this false.
  ASSERT_TRUE(WIFEXITED(status));
  // For SIGTERM, which is 15, the status is 143, as a shell reports it.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::vector<std::string> left = test::List(dir.Path());
  // Nothing, or (when the write ended before the signal came) the whole file.
  EXPECT_TRUE(left.empty() ||
              (left == std::vector<std::string>{"text0.wml"} && test::ReadBytes(dir / "text0.wml").size() == kSize))
      << testing::PrintToString(left);
}
// A stop that comes while a thread holds stops off waits until it lets them go, also
// where another thread, which takes none, could have taken it: the work held is done
// whole, then the stop's note is said and the process ends with 128 + the signal.
int stopNoteFd = -1;

TEST(Os, AStopWaitsUntilTheWorkHeldFromItIsDone) {
  TempDir dir;
  int note[2];
  ASSERT_EQ(pipe(note), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The handler below captures nothing, as a plain function must, so the descriptor reaches it
    // through this global.
    stopNoteFd = note[1];
    os::EndCleanlyOnStop([](int signal) noexcept {
      char said[] = "stopped by 00";  // as a signal handler may: no allocation
      // Positions 11 and 12 are the two zeros after the 11 characters of "stopped by ". Signal 15
      // gives 15 / 10 = 1 and 15 % 10 = 5.
      said[11] = static_cast<char>('0' + signal / 10 % 10);
      said[12] = static_cast<char>('0' + signal % 10);
      if (write(stopNoteFd, said, sizeof said - 1) < 0) _exit(1);
    });
    int ready[2];
    if (pipe(ready) != 0) _exit(1);
    // A second thread is needed because a signal sent to a process may go to any thread that does
    // not block it.
    std::thread helper([&ready] {
      os::TakeNoStopsOnThisThread();
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(1);
      // Keeps the thread alive, so that it could still receive the signal when it comes.
      pause();
    });
    char c;
    // Waits until the helper has opted out. Without this the signal could come first and end the
    // process on the helper, before the held work is done.
    if (read(ready[0], &c, 1) != 1) _exit(1);
    {
      // Holds stops off until the end of the block, where its destructor lets the waiting signal
      // through.
      const os::StopsHeld held;
      kill(getpid(), SIGTERM);
      usleep(100000);  // time for the stop to be taken, were it not held off
      test::WriteBytes(dir / "done", "whole");
    }
    _exit(0);  // not reached: the stop ends the process when it is let go
  }
  // The parent drops its writing end, so the read below finds the end of the pipe and does not
  // wait forever if the child wrote nothing.
  close(note[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(test::ReadBytes(dir / "done"), "whole");
  char said[64] = {};
  // The read fills the array before the string copies from it, as arguments are evaluated before
  // the constructor runs. A failed read gives -1, which becomes an empty string.
  EXPECT_EQ(std::string(said, static_cast<std::size_t>(std::max<ssize_t>(read(note[0], said, sizeof said), 0))),
            "stopped by " + std::to_string(SIGTERM));
  close(note[0]);
}
#endif

TEST(Os, DirectoriesAreTestedAndCreated) {
  TempDir dir;
  test::WriteBytes(dir / "file", "x");
  EXPECT_TRUE(os::DirectoryExists(dir.Path()));
  // A plain file at the path does not count as a folder.
  EXPECT_FALSE(os::DirectoryExists(dir / "file"));
  EXPECT_FALSE(os::DirectoryExists(dir / "missing"));
  EXPECT_FALSE(os::DirectoryExists(""));
  EXPECT_TRUE(os::CreateSingleDirectory(dir / "новая"));
  EXPECT_TRUE(os::DirectoryExists(dir / "новая"));
  // Makes one level only: the parent is missing, so it fails and does not create the parent.
  EXPECT_FALSE(os::CreateSingleDirectory(dir / "x" + os::Separator() + "y"));
}

#ifdef _WIN32
// The pointer alias lets a unique_ptr hold a HANDLE itself, so the handle is closed at the end of
// its scope.
struct HandleCloser {
  using pointer = HANDLE;
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Plays another program that has the file open with the given access and sharing, for as long as
// the returned handle lives.
Handle OpenElsewhere(const std::string& path, DWORD access, DWORD share) {
  HANDLE h = CreateFileW(Widen(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
  return Handle(h);
}

TEST(OsWindows, ABookOpenForWritingElsewhereCannotBeRead) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", "text");
  {
    // This writer shares both reading and writing, so the refusal comes from the book's own open,
    // which does not accept a writer beside it.
    const Handle writer = OpenElsewhere(dir / "book.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_THROW(os::ReadWholeFile(dir / "book.txt"), EFOpenError);
  }
  // A reader that shares only reading is no obstacle, which shows that the book is opened for
  // reading alone.
  const Handle reader = OpenElsewhere(dir / "book.txt", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_EQ(os::ReadWholeFile(dir / "book.txt"), "text");
}

TEST(OsWindows, APageOpenElsewhereIsNotReplaced) {
  TempDir dir;
  test::WriteBytes(dir / "text0.wml", "old");
  {
    // Deletion is not shared, so the system does not let the page's name be taken over while this
    // reader is open.
    const Handle reader = OpenElsewhere(dir / "text0.wml", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_THROW(os::WriteWholeFile(dir / "text0.wml", "new"), EFCreateError);
  }
  EXPECT_EQ(test::ReadBytes(dir / "text0.wml"), "old");
}

TEST(OsWindows, BothSlashesSeparateLevelsAndDriveRootsExist) {
  TempDir dir;
  // Mixed separators and one at the end must still give three nested folders.
  ForceDirectories(dir.Path() + "\\a/b\\c\\");
  EXPECT_TRUE(os::DirectoryExists(dir.Path() + "\\a\\b\\c"));
  EXPECT_TRUE(os::DirectoryExists("C:\\"));
  EXPECT_EQ(PagePath("C:\\", 1), "C:\\text1.wml");
  // A bare drive gets a separator; "C:text1.wml" would mean the drive's current folder. A path
  // that ends in either slash gets no second one.
  EXPECT_EQ(PagePath("C:", 1), "C:\\text1.wml");
  EXPECT_EQ(PagePath("D:/books/", 2), "D:/books/text2.wml");
  ForceDirectories("C:\\");  // a root is never created
}
#endif

// A file without a name, written then read back from its start; each its own.
TEST(Os, AScratchFileGivesBackWhatWasWrittenToIt) {
  // Both are open at once, so a shared file or name would mix their contents.
  os::ScratchFile first = os::ScratchFile::Make(), second = os::ScratchFile::Make();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // 100003 bytes, read in pieces of 4096: 24 full pieces and a last one of 1699.
  const std::string bytes = std::string(100000, 'a') + "end";
  first.Write(bytes);
  second.Write("other");
  for (int pass = 0; pass < 2; ++pass) {
    // Needed before the first pass too, since writing leaves the position at the end.
    ASSERT_TRUE(first.Rewind());
    std::string back, piece(4096, '\0');
    while (const std::size_t n = first.Read(piece.data(), piece.size(), "scratch")) back.append(piece, 0, n);
    EXPECT_EQ(back, bytes) << "pass " << pass;
  }
  os::ScratchFile moved = std::move(second);
  // Moving hands the open file over and leaves the source empty, so only one object closes it.
  EXPECT_FALSE(second);
  ASSERT_TRUE(moved.Rewind());
  char five[8] = {};
  // Asks for 8 bytes and gets the 5 that were written; a short read at the end is not an error.
  EXPECT_EQ(moved.Read(five, sizeof five, "scratch"), 5u);
  EXPECT_EQ(std::string(five, 5), "other");
}

}  // namespace
}  // namespace folian
