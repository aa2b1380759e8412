#pragma once
// The output of a run, in one place: the output folder and its levels, the pages'
// names and numbers, the pages an earlier book left, the refusal to replace a book, and
// the writing of each file whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Os.h"
#include "PageFormat.h"

namespace folian {

// Characters of the joined book text per page.
inline constexpr std::size_t PageLength = 9216;

// Makes every missing level of the (trimmed, non-empty) `folder`, one after another
// along the one path. Returns 0, or the system's error code for the level that could not
// be made, which goes to `failedLevel` when given; a path longer than the system takes
// fails before anything is made.
int ForceDirectories(std::string_view folder, std::string* failedLevel = nullptr);

// The folder that a folder text names: trimmed of blanks at its ends when `trim` (the
// window's rule), else as it stands, blanks and all (the command line's: " out" and
// "out" are two folders), but for the blanks at its end where the system drops them
// itself (Windows). Empty when the text is empty or blank, which no run accepts.
std::string_view FolderPath(std::string_view folderText, bool trim) noexcept;

// `name` in `folder`: joined with the platform's separator unless the folder ends with one.
std::string JoinPath(std::string_view folder, std::string_view name);

// Page `number`'s file name: "text", the number in decimal, and `extension`.
std::string PageFileName(int number, std::string_view extension = ".wml");

// N for a file name "textN.wml" (or "textN" and another extension, such as ".html") as
// pages are named (decimal, no leading zero; the case ignored where the file system
// ignores it); nullopt for any other name.
std::optional<std::uint64_t> PageNumberOf(std::string_view name, std::string_view extension = ".wml") noexcept;
// Whether `name` is `expected` (in lower case) as the file system compares names.
bool IsFileName(std::string_view name, std::string_view expected) noexcept;

// Whether `name` is one that images beside the pages are given: "img", a number from 1
// (decimal, no leading zero) and ".jpg", ".png" or ".gif" (the case ignored where the
// file system ignores it).
bool IsImageFileName(std::string_view name) noexcept;

// Whether a run of `pages` pages in `format` writes a file of this name: textN for N
// below `pages`, its contents page where it has one, and the files of `images`.
bool RunWritesFile(std::string_view name, int pages, const PageFormat& format,
                   std::span<const BookImage> images = {}) noexcept;

// The page files "textN" + `extension` in `folder` past a run of `pages` pages (N >=
// pages), in the order of their numbers: the pages of an earlier, longer book; then,
// where `images` is given (the files of the run's images, for a format that shows them),
// the image files (IsImageFileName) that are none of them, in the order of their names.
// A file that is one of `books` (the run's books), or a folder, is never one of them.
std::vector<std::string> EarlierPages(const std::string& folder, int pages, const os::ProtectedFiles& books,
                                      std::string_view extension, const std::vector<std::string>* images = nullptr);
// "2 pages of an earlier book (text3.wml to text4.wml)"; with images among them, "2 pages
// and 1 image of an earlier book (text3.html to img2.png)".
std::string DescribeEarlierPages(const std::vector<std::string>& names);

// Before a run writes into `folder` (a path, see FolderPath): throws
// EBookWouldBeOverwritten, naming the book, when a file there that the run will write
// (`writes` says which names) is one of `books` (the run's books: links to them and
// other names of them count, as the file system's own idea of case does).
void RefuseToOverwriteBook(const os::ProtectedFiles& books, std::string_view folder,
                           const std::function<bool(std::string_view name)>& writes);
// The check before a run's first file goes into `folder` (a path): the folder made and
// its lock taken into `locks` (os::FolderLocks: EFolderBusy while another run writes
// there), RefuseToOverwriteBook, then what dead runs left there removed
// (os::RemoveStrayTemporaryFiles). A folder that cannot be made is left to the first
// file's write, which says why.
void CheckFolderBeforeWriting(os::FolderLocks& locks, const os::ProtectedFiles& books, const std::string& folder,
                              const std::function<bool(std::string_view name)>& writes);

class PageWriter {
 public:
  // `trimFolder`: whether folder texts are trimmed (FolderPath).
  explicit PageWriter(bool trimFolder = true) noexcept : trimFolder_(trimFolder) {}

  // Files that no file written may replace (os::FileReplacer::Protect).
  void Protect(const os::ProtectedFiles* files) noexcept { replacer_.Protect(files); }

  // Writes page `number` into the folder that `folderText` names (as typed; FolderPath
  // makes the path), whole (os::FileReplacer). Throws Exception "Unable to create
  // directory" for an empty or blank folder text, EFCreateError with the reason when the
  // page cannot be created (a folder level that cannot be made is named in it), else the
  // failures of os::FileReplacer. Missing levels of the folder are created for every
  // page that needs them.
  void SavePage(std::string_view folderText, std::string_view text, int number);
  // The same for a page already built (BuildPage); `ahead`, when given, is a file made
  // ahead for it (os::UnnamedFile), which is used if it was made in this folder.
  void WritePage(std::string_view folderText, int number, std::string_view page, os::UnnamedFile* ahead = nullptr);
  // The same for any file `name` of the run (an XHTML page, a contents page).
  void WriteFile(std::string_view folderText, std::string_view name, std::string_view bytes,
                 os::UnnamedFile* ahead = nullptr);
  // Gives the file that `built` holds, made in `folder` (a path), the name `name` there,
  // as a whole file (os::FileReplacer::Name).
  void NameFile(std::string_view folder, std::string_view name, os::FileBuilder& built);

 private:
  bool trimFolder_;
  std::unique_ptr<char[]> page_;  // reused from page to page
  std::size_t capacity_ = 0;
  os::FileReplacer replacer_;
};

}  // namespace folian
