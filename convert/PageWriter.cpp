/*
 * Wraps one page's text in a WML card linking to the next page and saves it as a numbered file.
 * SavePage sizes a reusable buffer with MaxPageSize, lets BuildPage fill it without bounds checks,
 * and creates folders only after a first write fails.
 */
#include "PageWriter.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "Exceptions.h"
#include "Os.h"
#include "PageText.h"
#include "Text.h"

namespace folian {
namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\r\n"
    "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\"\r\n"
    "\t\t\t\"http://www.wapforum.org/DTD/wml_1.1.xml\">\r\n"
    "<wml>\r\n"
    "<card id=\"p";
constexpr std::string_view kAfterCardId =
    "\" title=\"\">\r\n"
    "<do type=\"prev\" label=\"Back\"><prev/></do>\r\n"
    "<p>";
constexpr std::string_view kAfterText = "<br/>\r\n<a href=\"text";
constexpr std::string_view kTail =
    ".wml\">Next<br/>\r\n"
    "</a><br/>\r\n"
    "</p>\r\n"
    "</card></wml>\r\n";

// Fits any 32-bit int: -2147483648 takes 11 characters. PutNumber ignores the error from to_chars,
// so a smaller limit would fail unnoticed.
constexpr std::size_t kMaxNumberDigits = 11;

char* PutNumber(char* out, int number) noexcept { return std::to_chars(out, out + kMaxNumberDigits, number).ptr; }

char* Put(char* out, std::string_view text) noexcept { return std::copy(text.begin(), text.end(), out); }

}  // namespace

// An upper bound: ten bytes of text reserve 70, plus the fixed parts and 22 for two numbers.
// Whatever BuildPage gains must be added here too.
std::size_t MaxPageSize(std::size_t textSize) noexcept {
  return kHead.size() + kAfterCardId.size() + kAfterText.size() + kTail.size() + 2 * kMaxNumberDigits +
         textSize * kLongestEscape;
}

std::size_t BuildPage(std::string_view text, int number, char* out) noexcept {
  char* end = Put(out, kHead);
  end = PutNumber(end, number);
  end = Put(end, kAfterCardId);
  end = PutPageText(end, text);
  end = Put(end, kAfterText);
  end = PutNumber(end, number + 1);
  end = Put(end, kTail);
  return static_cast<std::size_t>(end - out);
}

void BuildPage(std::string_view text, int number, std::string& out) {
  // Appends after what `out` already holds. An offset is kept because resize may move the storage.
  const std::size_t start = out.size();
  out.resize(start + MaxPageSize(text.size()));
  out.resize(start + BuildPage(text, number, out.data() + start));
}

void ForceDirectories(std::string_view folder) {
  // Strip trailing separators, but keep a root ("/", "C:\") whole.
  std::string path(folder);
  while (path.size() > 1 && os::IsSeparator(path.back()) && path[path.size() - 2] != ':') path.pop_back();
  if (os::DirectoryExists(path)) return;
  // The parent is everything up to the last separator, or up to a drive's colon.
  std::size_t cut = path.size();
  while (cut > 0 && !os::IsSeparator(path[cut - 1]) && !os::IsDriveColon(path, cut - 1)) --cut;
  // Parents come first: "a/b/c" recurses with "a/b/", then "a/", each stripped on entry. A root
  // such as "/" gives a cut equal to its size, which ends the recursion.
  if (cut > 0 && cut < path.size()) ForceDirectories(std::string_view(path).substr(0, cut));
  os::CreateSingleDirectory(path);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !os::IsSeparator(path.back())) path += os::Separator();
  path += name;
  return path;
}

// The name must match the link spelled by kAfterText and kTail, which is relative, so consecutive
// pages belong in one folder.
std::string PagePath(std::string_view folder, int number) {
  char digits[kMaxNumberDigits];
  return JoinPath(folder, "text" + std::string(digits, PutNumber(digits, number)) + ".wml");
}

void PageWriter::SavePage(std::string_view folderText, std::string_view text, int number) {
  const std::string_view folder = TrimBlanks(folderText);
  if (folder.empty()) throw Exception("Unable to create directory");
  const std::size_t needed = MaxPageSize(text.size());
  // The buffer only grows, and its old contents are dropped because BuildPage writes from the
  // start. Capacity is updated last, so a failed allocation leaves both members consistent.
  if (needed > capacity_) {
    page_ = std::make_unique_for_overwrite<char[]>(needed);
    capacity_ = needed;
  }
  const std::size_t size = BuildPage(text, number, page_.get());
  const std::string_view page(page_.get(), size);
  const std::string path = PagePath(folder, number);
  // A page goes straight into a folder that is there; only when it cannot be created
  // are the folder's missing levels made (again, if the folder went away meanwhile).
  if (os::TryWriteWholeFile(path, page)) return;
  ForceDirectories(folder);
  os::WriteWholeFile(path, page);
}

}  // namespace folian
