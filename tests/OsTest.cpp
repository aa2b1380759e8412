/*
 * Checks the os file functions against real files in a temporary folder made anew for each test.
 * Contents are compared byte for byte, and failures are expected as exceptions: EFOpenError for
 * reading, EFCreateError for writing. The Windows tests hold a second handle on the same file to
 * provoke sharing conflicts, and also cover page paths and folder creation with either slash.
 */
#include <gtest/gtest.h>

#include <string>

#include "Exceptions.h"
#include "Os.h"
#include "PageWriter.h"
#include "TestFiles.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace folian {
namespace {

using test::TempDir;

// Three rounds of 256 values plus five bytes make 773. The tail holds CR LF, a lone LF, a lone CR
// and 1A, which Windows text mode would translate or take for the end of the file.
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
  // Writing nothing over the 773 bytes must leave an empty file, not the old contents.
  os::WriteWholeFile(path, "");
  EXPECT_EQ(os::ReadWholeFile(path), "");
}

TEST(Os, AFolderOrNothingCannotBeRead) {
  TempDir dir;
  for (const std::string& path : {dir.Path(), dir / "missing", std::string()})
    EXPECT_THROW(os::ReadWholeFile(path), EFOpenError) << path;
}

TEST(Os, AnInputFileReadsAgainAfterRewind) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", AllBytes());
  os::InputFile file(dir / "book.txt");
  for (int pass = 0; pass < 2; ++pass) {
    std::string bytes;
    // Smaller than the 773 bytes, so a pass needs at least eight reads and must join them without
    // loss.
    char buffer[100];
    while (const std::size_t n = file.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
    EXPECT_EQ(bytes, AllBytes());
    file.Rewind();
  }
}

#ifndef _WIN32
TEST(Os, ABookThatShrinksBetweenPassesFails) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", AllBytes());
  os::InputFile file(dir / "book.txt");
  char buffer[4096];
  while (file.Read(buffer, sizeof buffer)) {
  }
  file.Rewind();
  test::WriteBytes(dir / "book.txt", "short");  // the same file, truncated by another program
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
  // After the five bytes left, a plain 0 would pass for a normal end and hide the loss.
  EXPECT_THROW(file.Read(buffer, sizeof buffer), EFOpenError);
}
#endif

TEST(Os, DirectoriesAreTestedAndCreated) {
  TempDir dir;
  test::WriteBytes(dir / "file", "x");
  EXPECT_TRUE(os::DirectoryExists(dir.Path()));
  EXPECT_FALSE(os::DirectoryExists(dir / "file"));
  EXPECT_FALSE(os::DirectoryExists(dir / "missing"));
  EXPECT_FALSE(os::DirectoryExists(""));
  EXPECT_TRUE(os::CreateSingleDirectory(dir / "новая"));
  EXPECT_TRUE(os::DirectoryExists(dir / "новая"));
  // The parent "x" does not exist, and only one level may be made per call.
  EXPECT_FALSE(os::CreateSingleDirectory(dir / "x" + os::Separator() + "y"));
}

#ifdef _WIN32
struct HandleCloser {
  using pointer = HANDLE;
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle OpenElsewhere(const std::string& path, DWORD access, DWORD share) {
  HANDLE h = CreateFileW(Widen(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
  return Handle(h);
}

TEST(OsWindows, ABookOpenForWritingElsewhereCannotBeRead) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", "text");
  {
    // This handle shares both reading and writing, so the refusal has to come from the share mode
    // that ReadWholeFile itself asks for.
    const Handle writer = OpenElsewhere(dir / "book.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_THROW(os::ReadWholeFile(dir / "book.txt"), EFOpenError);
  }
  // The writer must be closed by now: opening with only FILE_SHARE_READ fails while a write handle
  // exists.
  const Handle reader = OpenElsewhere(dir / "book.txt", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_EQ(os::ReadWholeFile(dir / "book.txt"), "text");
}

TEST(OsWindows, APageOpenElsewhereIsNotReplaced) {
  TempDir dir;
  test::WriteBytes(dir / "text0.wml", "old");
  {
    const Handle reader = OpenElsewhere(dir / "text0.wml", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_THROW(os::WriteWholeFile(dir / "text0.wml", "new"), EFCreateError);
  }
  EXPECT_EQ(test::ReadBytes(dir / "text0.wml"), "old");
}

TEST(OsWindows, BothSlashesSeparateLevelsAndDriveRootsExist) {
  TempDir dir;
  ForceDirectories(dir.Path() + "\\a/b\\c\\");
  EXPECT_TRUE(os::DirectoryExists(dir.Path() + "\\a\\b\\c"));
  EXPECT_TRUE(os::DirectoryExists("C:\\"));
  EXPECT_EQ(PagePath("C:\\", 1), "C:\\text1.wml");
  // A bare "C:" needs the backslash, since "C:text1.wml" would mean the current folder of that
  // drive.
  EXPECT_EQ(PagePath("C:", 1), "C:\\text1.wml");
  EXPECT_EQ(PagePath("D:/books/", 2), "D:/books/text2.wml");
  ForceDirectories("C:\\");  // a root is never created
}
#endif

}  // namespace
}  // namespace folian
