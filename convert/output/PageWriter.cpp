/*
 * Puts a run's files into its output folder and tells from a name alone whether a file there
 * belongs to a run. A page's text passes from SavePage through WritePage to WriteFile, which hands
 * the bytes to the replacer and makes folder levels only after a first attempt has failed.
 * PageNumberOf reads back the names that PageFileName makes, so the two have to change together.
 * CheckFolderBeforeWriting comes before the first file into a folder, with RunWritesFile as the
 * usual test of which names the run will write.
 */
#include "PageWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <cstdint>
#include <cstring>

#include "Exceptions.h"
#include "Os.h"
#include "PageFormat.h"
#include "Text.h"
#include "WmlPage.h"

namespace folian {

int ForceDirectories(std::string_view folder, std::string* failedLevel) {
  std::string path(folder);
  const std::size_t root = os::RootLength(path);
  while (path.size() > root && os::IsSeparator(path.back())) path.pop_back();
  // An empty path or a bare root also returns 0 with nothing made, so 0 alone does not prove that
  // there is a folder to write into.
  if (path.size() <= root || os::DirectoryExists(path)) return 0;
  if (const int error = os::CheckPathLength(path)) {
    if (failedLevel) *failedLevel = path;
    return error;
  }
  // Each level below the root in turn, from the top; a doubled separator adds none.
  for (std::size_t end = root + 1; end <= path.size(); ++end) {
    // A level ends at a separator or at the end of the path, hence the loop up to and including
    // path.size(). With no root, "out/a//b" makes "out" at 3 and "out/a" at 5, skips 6 because a
    // separator stands before it, and makes the whole path at 8.
    if (end < path.size() && !os::IsSeparator(path[end])) continue;
    if (os::IsSeparator(path[end - 1])) continue;
    if (const int error = os::MakeLevel(path, end)) {
      if (failedLevel) *failedLevel = path.substr(0, end);
      return error;
    }
  }
  return 0;
}

// The result is a view into `folderText`, so it lasts only as long as the caller's text.
std::string_view FolderPath(std::string_view folderText, bool trim) noexcept {
  const std::string_view trimmed = TrimBlanks(folderText);
  // A blank text comes back empty even when `trim` is false. Below, only the end is cut: for " out
  // " the trimmed part starts at 1 and is 3 long, so the first 4 characters stay, " out".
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

std::string PageFileName(int number, std::string_view extension) {
  // Room for the longest 32-bit int, the ten digits of -2147483648 and its sign. to_chars writes
  // no terminator, so the length comes from the end it returns.
  char digits[11];
  char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  std::string name = "text";
  name.append(digits, static_cast<std::size_t>(end - digits));
  name += extension;
  return name;
}

bool IsFileName(std::string_view name, std::string_view expected) noexcept {
  return os::NamesIgnoreCase() ? SameText(name, expected) : name == expected;
}

std::optional<std::uint64_t> PageNumberOf(std::string_view name, std::string_view extension) noexcept {
  constexpr std::string_view kStart = "text";
  // The length test leaves at least one character for the number and keeps start and extension
  // from overlapping: "text.wml" has 8 characters, 4 + 4, and is refused.
  if (name.size() <= kStart.size() + extension.size() || !IsFileName(name.substr(0, kStart.size()), kStart) ||
      !IsFileName(name.substr(name.size() - extension.size()), extension))
    return std::nullopt;
  const std::string_view digits = name.substr(kStart.size(), name.size() - kStart.size() - extension.size());
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // The value sticks at UINT64_MAX instead of wrapping round to a small number that would pass
    // for a page of the run. After 1844674407370955161 a digit 5 still fits exactly, while a 6
    // lowers the bound by one and gives the maximum.
    number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;  // past any page count
  }
  return number;
}

void PageWriter::SavePage(std::string_view folderText, std::string_view text, int number) {
  const std::size_t needed = MaxPageSize(text.size());
  // The buffer only grows. Its capacity is set after the allocation, so if that throws, the old
  // buffer and its size still agree.
  if (needed > capacity_) {
    page_ = std::make_unique_for_overwrite<char[]>(needed);
    capacity_ = needed;
  }
  WritePage(folderText, number, std::string_view(page_.get(), BuildPage(text, number, page_.get())));
}

void PageWriter::WritePage(std::string_view folderText, int number, std::string_view page, os::UnnamedFile* ahead) {
  WriteFile(folderText, PageFileName(number), page, ahead);
}

// Makes no folder levels and trims nothing: `folder` has to be the path in which `built` was
// started.
void PageWriter::NameFile(std::string_view folder, std::string_view name, os::FileBuilder& built) {
  replacer_.Name(JoinPath(folder, name), built);
}

void PageWriter::WriteFile(std::string_view folderText, std::string_view name, std::string_view bytes,
                           os::UnnamedFile* ahead) {
  const std::string_view folder = FolderPath(folderText, trimFolder_);
  // Without this, JoinPath would give the bare name and the file would land in the current
  // directory.
  if (folder.empty()) throw Exception("Unable to create directory");
  const std::string path = JoinPath(folder, name);
  // A file goes straight into a folder that is there; only when it cannot be created
  // are the folder's missing levels made (again, if the folder went away meanwhile).
  const bool made = ahead && *ahead && ahead->Folder() == folder;
  // A file made ahead in another folder is passed over and the bytes are written afresh.
  if ((made ? replacer_.TryReplace(path, bytes, *ahead) : replacer_.TryReplace(path, bytes)) == 0) return;
  std::string level;
  if (const int error = ForceDirectories(folder, &level))
    throw EFCreateError(path, "cannot make the folder " + level + ": " + os::ErrorText(error), error);
  // Any failure of the first attempt leads here, not just a missing folder. If the folder was
  // there all along, this second attempt supplies the error that is reported.
  if (const int error = replacer_.TryReplace(path, bytes)) throw EFCreateError(path, os::ErrorText(error), error);
}

bool IsImageFileName(std::string_view name) noexcept {
  constexpr std::string_view kStart = "img";
  constexpr std::size_t kEnd = 4;  // ".jpg"
  // At least one character is left for the number, so digits.front() below has something to read.
  if (name.size() <= kStart.size() + kEnd || !IsFileName(name.substr(0, kStart.size()), kStart)) return false;
  const std::string_view end = name.substr(name.size() - kEnd);
  if (!IsFileName(end, ".jpg") && !IsFileName(end, ".png") && !IsFileName(end, ".gif")) return false;
  const std::string_view digits = name.substr(kStart.size(), name.size() - kStart.size() - kEnd);
  return digits.front() != '0' &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool RunWritesFile(std::string_view name, int pages, const PageFormat& format,
                   std::span<const BookImage> images) noexcept {
  const std::optional<std::uint64_t> number = PageNumberOf(name, format.Extension());
  // A page's name is settled by its number alone: with 3 pages, text2 is written and text3 is not.
  // A negative count is taken as 0, since the cast would turn it into a huge one.
  if (number) return *number < static_cast<std::uint64_t>(std::max(pages, 0));
  for (const BookImage& image : images)
    if (IsFileName(name, image.file)) return true;
  return !format.ContentsName().empty() && IsFileName(name, format.ContentsName());
}

std::vector<std::string> EarlierPages(const std::string& folder, int pages, const os::ProtectedFiles& books,
                                      std::string_view extension, const std::vector<std::string>* images) {
  std::vector<std::pair<std::uint64_t, std::string>> found;
  std::vector<std::string> earlierImages;
  os::ForEachName(folder, [&](const std::string& name) {
    const std::optional<std::uint64_t> number = PageNumberOf(name, extension);
    const bool page = number && *number >= static_cast<std::uint64_t>(pages);
    const bool image =
        !page && images && IsImageFileName(name) &&
        std::none_of(images->begin(), images->end(), [&](const std::string& file) { return IsFileName(name, file); });
    if (!page && !image) return;
    // A folder of that name is no page, whatever it holds.
    if (os::DirectoryExists(JoinPath(folder, name))) return;
    if (!books.Empty()) {
      const std::optional<os::FileId> id = os::IdentifyFile(JoinPath(folder, name));
      if (id && books.Find(*id)) return;
    }
    if (page)
      found.emplace_back(*number, name);
    else
      earlierImages.push_back(name);
  });
  // Pairs compare by number first, so text10 follows text9, which sorting by name would reverse.
  std::sort(found.begin(), found.end());
  std::sort(earlierImages.begin(), earlierImages.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;  // img2 before img10
  });
  std::vector<std::string> names;
  for (auto& page : found) names.push_back(std::move(page.second));
  for (auto& image : earlierImages) names.push_back(std::move(image));
  return names;
}

// `names` must not be empty, as its first and last are quoted, and should be in the order
// EarlierPages gives, pages before images.
std::string DescribeEarlierPages(const std::vector<std::string>& names) {
  const auto images = static_cast<std::size_t>(
      std::count_if(names.begin(), names.end(), [](const std::string& name) { return IsImageFileName(name); }));
  const std::size_t pages = names.size() - images;
  std::string text;
  if (pages > 0) text = std::to_string(pages) + (pages == 1 ? " page" : " pages");
  if (pages > 0 && images > 0) text += " and ";
  if (images > 0) text += std::to_string(images) + (images == 1 ? " image" : " images");
  text += " of an earlier book (";
  text += names.front();
  if (names.size() > 1) text += " to " + names.back();
  return text + ")";
}

void RefuseToOverwriteBook(const os::ProtectedFiles& books, std::string_view folder,
                           const std::function<bool(std::string_view name)>& writes) {
  if (books.Empty() || folder.empty()) return;  // an empty folder fails at the first file
  const std::string path(folder);
  os::ForEachName(path, [&](const std::string& name) {
    // The name is tested first, so only files the run would replace are identified; a book under
    // another name may stay in the output folder.
    if (!writes(name)) return;
    const std::optional<os::FileId> id = os::IdentifyFile(JoinPath(path, name));
    if (const std::string* book = id ? books.Find(*id) : nullptr) throw EBookWouldBeOverwritten(*book, path);
  });
}

void CheckFolderBeforeWriting(os::FolderLocks& locks, const os::ProtectedFiles& books, const std::string& folder,
                              const std::function<bool(std::string_view name)>& writes) {
  // The lock is taken before the stray files are removed, as they might otherwise be those of a
  // run still writing here. The refusal stands between the two, so a run that is turned away
  // removes nothing.
  if (!folder.empty() && ForceDirectories(folder) == 0) locks.Hold(folder);
  RefuseToOverwriteBook(books, folder, writes);
  os::RemoveStrayTemporaryFiles(folder, books);
}

}  // namespace folian
