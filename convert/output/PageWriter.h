#pragma once
// Writes one page of the book as a WML 1.1 deck of one card, in KOI8-R.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Os.h"

namespace folian {

// Characters of the joined book text per page.
inline constexpr std::size_t PageLength = 9216;

// The eleven CR LF-ended lines of page `number` around `text` (Windows-1251), the text
// recoded to KOI8-R and escaped for XML and WML, written to `out`, which must hold
// MaxPageSize(text.size()) bytes. Returns the page's size.
std::size_t BuildPage(std::string_view text, int number, char* out) noexcept;
std::size_t MaxPageSize(std::size_t textSize) noexcept;
// The same, appended to a string.
void BuildPage(std::string_view text, int number, std::string& out);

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

// The path of page `number` in `folder` (trimmed).
std::string PagePath(std::string_view folder, int number);

// N for a file name "textN.wml" (or "textN" and another extension, such as ".html") as
// pages are named (decimal, no leading zero; the case ignored where the file system
// ignores it); nullopt for any other name.
std::optional<std::uint64_t> PageNumberOf(std::string_view name, std::string_view extension = ".wml") noexcept;

// Before a run writes into `folder` (a path, see FolderPath): throws
// EBookWouldBeOverwritten, naming the book, when a file there that the run will write
// (`writes` says which names) is one of `books` (the run's books: links to them and
// other names of them count, as the file system's own idea of case does).
void RefuseToOverwriteBook(const os::ProtectedFiles& books, std::string_view folder,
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

 private:
  bool trimFolder_;
  std::unique_ptr<char[]> page_;  // reused from page to page
  std::size_t capacity_ = 0;
  os::FileReplacer replacer_;
};

}  // namespace folian
