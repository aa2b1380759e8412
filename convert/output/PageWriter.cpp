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

constexpr std::size_t kMaxNumberDigits = 11;

char* PutNumber(char* out, int number) noexcept { return std::to_chars(out, out + kMaxNumberDigits, number).ptr; }

std::string PageName(int number) {
  char digits[kMaxNumberDigits];
  return "text" + std::string(digits, PutNumber(digits, number)) + ".wml";
}

char* Put(char* out, std::string_view text) noexcept { return std::copy(text.begin(), text.end(), out); }

}  // namespace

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
  const std::size_t start = out.size();
  out.resize(start + MaxPageSize(text.size()));
  out.resize(start + BuildPage(text, number, out.data() + start));
}

int ForceDirectories(std::string_view folder, std::string* failedLevel) {
  std::string path(folder);
  const std::size_t root = os::RootLength(path);
  while (path.size() > root && os::IsSeparator(path.back())) path.pop_back();
  if (path.size() <= root || os::DirectoryExists(path)) return 0;
  if (const int error = os::CheckPathLength(path)) {
    if (failedLevel) *failedLevel = path;
    return error;
  }
  // Each level below the root in turn, from the top; a doubled separator adds none.
  for (std::size_t end = root + 1; end <= path.size(); ++end) {
    if (end < path.size() && !os::IsSeparator(path[end])) continue;
    if (os::IsSeparator(path[end - 1])) continue;
    if (const int error = os::MakeLevel(path, end)) {
      if (failedLevel) *failedLevel = path.substr(0, end);
      return error;
    }
  }
  return 0;
}

std::string_view FolderPath(std::string_view folderText, bool trim) noexcept {
  const std::string_view trimmed = TrimBlanks(folderText);
  if (trim || trimmed.empty()) return trimmed;
  // Where the system drops blanks at a name's end, the folder it makes has none.
  if (os::DropsTrailingBlanks()) return folderText.substr(0, trimmed.data() + trimmed.size() - folderText.data());
  return folderText;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !os::IsSeparator(path.back())) path += os::Separator();
  path += name;
  return path;
}

std::string PagePath(std::string_view folder, int number) { return JoinPath(folder, PageName(number)); }

std::optional<std::uint64_t> PageNumberOf(std::string_view name, std::string_view extension) noexcept {
  auto is = [](std::string_view part, std::string_view lower) {
    return os::NamesIgnoreCase() ? SameText(part, lower) : part == lower;
  };
  constexpr std::string_view kStart = "text";
  if (name.size() <= kStart.size() + extension.size() || !is(name.substr(0, kStart.size()), kStart) ||
      !is(name.substr(name.size() - extension.size()), extension))
    return std::nullopt;
  const std::string_view digits = name.substr(kStart.size(), name.size() - kStart.size() - extension.size());
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;  // past any page count
  }
  return number;
}

void PageWriter::SavePage(std::string_view folderText, std::string_view text, int number) {
  const std::size_t needed = MaxPageSize(text.size());
  if (needed > capacity_) {
    page_ = std::make_unique_for_overwrite<char[]>(needed);
    capacity_ = needed;
  }
  WritePage(folderText, number, std::string_view(page_.get(), BuildPage(text, number, page_.get())));
}

void PageWriter::WritePage(std::string_view folderText, int number, std::string_view page, os::UnnamedFile* ahead) {
  WriteFile(folderText, PageName(number), page, ahead);
}

void PageWriter::WriteFile(std::string_view folderText, std::string_view name, std::string_view bytes,
                           os::UnnamedFile* ahead) {
  const std::string_view folder = FolderPath(folderText, trimFolder_);
  if (folder.empty()) throw Exception("Unable to create directory");
  const std::string path = JoinPath(folder, name);
  // A file goes straight into a folder that is there; only when it cannot be created
  // are the folder's missing levels made (again, if the folder went away meanwhile).
  const bool made = ahead && *ahead && ahead->Folder() == folder;
  if ((made ? replacer_.TryReplace(path, bytes, *ahead) : replacer_.TryReplace(path, bytes)) == 0) return;
  std::string level;
  if (const int error = ForceDirectories(folder, &level))
    throw EFCreateError(path, "cannot make the folder " + level + ": " + os::ErrorText(error), error);
  if (const int error = replacer_.TryReplace(path, bytes)) throw EFCreateError(path, os::ErrorText(error), error);
}

void RefuseToOverwriteBook(const os::ProtectedFiles& books, std::string_view folder,
                           const std::function<bool(std::string_view name)>& writes) {
  if (books.Empty() || folder.empty()) return;  // an empty folder fails at the first file
  const std::string path(folder);
  os::ForEachName(path, [&](const std::string& name) {
    if (!writes(name)) return;
    const std::optional<os::FileId> id = os::IdentifyFile(JoinPath(path, name));
    if (const std::string* book = id ? books.Find(*id) : nullptr) throw EBookWouldBeOverwritten(*book, path);
  });
}

}  // namespace folian
