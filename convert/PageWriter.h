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
// be made; a path longer than the system takes fails before anything is made.
int ForceDirectories(std::string_view folder);

// `name` in `folder`: joined with the platform's separator unless the folder ends with one.
std::string JoinPath(std::string_view folder, std::string_view name);

// The path of page `number` in `folder` (trimmed).
std::string PagePath(std::string_view folder, int number);

// N for a file name "textN.wml" (or "textN" and another extension, such as ".html") as
// pages are named (decimal, no leading zero; the case ignored where the file system
// ignores it); nullopt for any other name.
std::optional<std::uint64_t> PageNumberOf(std::string_view name, std::string_view extension = ".wml") noexcept;

// Before a run writes into the folder that `folderText` names: throws
// EBookWouldBeOverwritten when a file there that the run will write (`writes` says which
// names) is the book itself, `book` (nullopt for a piped book: nothing to check).
void RefuseToOverwriteBook(const std::optional<os::FileId>& book, const std::string& bookName,
                           std::string_view folderText, const std::function<bool(std::string_view name)>& writes);

class PageWriter {
 public:
  // Writes page `number` into the folder that `folderText` names (as typed; it is
  // trimmed here), whole (os::FileReplacer). Throws Exception "Unable to create
  // directory" for an empty folder text, EFCreateError with the reason when the page
  // cannot be created, else the failures of os::FileReplacer. Missing levels of the
  // folder are created for every page that needs them.
  void SavePage(std::string_view folderText, std::string_view text, int number);
  // The same for a page already built (BuildPage); `ahead`, when given, is a file made
  // ahead for it (os::UnnamedFile), which is used if it was made in this folder.
  void WritePage(std::string_view folderText, int number, std::string_view page, os::UnnamedFile* ahead = nullptr);
  // The same for any file `name` of the run (an XHTML page, a contents page).
  void WriteFile(std::string_view folderText, std::string_view name, std::string_view bytes,
                 os::UnnamedFile* ahead = nullptr);

 private:
  std::unique_ptr<char[]> page_;  // reused from page to page
  std::size_t capacity_ = 0;
  os::FileReplacer replacer_;
};

}  // namespace folian
