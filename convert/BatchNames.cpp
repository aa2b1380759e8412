#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Batch.h"
#include "Os.h"
#include "Text.h"
#include "Utf8.h"

namespace folian {

namespace {

// The file name part of a path: what follows its last separator or drive colon.
std::string_view FileNamePart(std::string_view path) noexcept {
  std::size_t start = path.size();
  while (start > 0 && !os::IsSeparator(path[start - 1]) && !os::IsDriveColon(path, start - 1)) --start;
  return path.substr(start);
}

}  // namespace

namespace {

// A file name without its extension; ".fb2.zip" counts as one, as a zipped FictionBook's.
std::string_view Stem(std::string_view name) noexcept {
  constexpr std::string_view kZipped = ".fb2.zip";
  if (name.size() > kZipped.size() && LowerAscii(name.substr(name.size() - kZipped.size())) == kZipped)
    return name.substr(0, name.size() - kZipped.size());
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 ? name.substr(0, dot) : name;
}

}  // namespace

std::string BookTitle(std::string_view bookPath, std::string_view folder) {
  if (bookPath == "-") {
    std::string_view path = TrimBlanks(folder);
    while (path.size() > os::RootLength(path) && os::IsSeparator(path.back())) path.remove_suffix(1);
    const std::string_view name = path.size() > os::RootLength(path) ? FileNamePart(path) : std::string_view();
    return name.empty() || name == "." || name == ".." ? "stdin" : std::string(name);
  }
  const std::string_view name = FileNamePart(bookPath);
  const std::string_view stem = Stem(name);
  return std::string(stem.find_first_not_of(". ") == std::string_view::npos ? name : stem);
}

// Separators, drive colons and the characters that Windows refuses become "_", dots and
// blanks at the ends go (so "." and ".." cannot arise, and Windows would drop trailing
// ones anyway), an empty name is "book", and a Windows device name gets a "_".
std::string BookFolderName(std::string_view bookPath) {
  if (bookPath == "-") return "stdin";
  const std::string_view name = Stem(FileNamePart(bookPath));
  std::string safe;
  for (const char c : name) {
    const bool refused =
        static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
    safe += refused ? '_' : c;
  }
  const std::size_t first = safe.find_first_not_of(". ");
  if (first == std::string::npos) return "book";
  safe = safe.substr(first, safe.find_last_not_of(". ") - first + 1);
  // Windows takes these names (with any extension) for devices, not folders.
  const std::string device = LowerAscii(safe.substr(0, safe.find('.')));
  const bool numbered = device.size() == 4 && (device.starts_with("com") || device.starts_with("lpt")) &&
                        device[3] >= '1' && device[3] <= '9';
  if (numbered || device == "con" || device == "prn" || device == "aux" || device == "nul") safe += '_';
  return safe;
}

namespace {

// `at` moved back to the start of the UTF-8 sequence that it falls in (over at most three
// continuation bytes), so that a cut there splits no character.
std::size_t CharacterStart(std::string_view text, std::size_t at) noexcept {
  for (int back = 0;
       back < 3 && at > 0 && at < text.size() && utf8::IsContinuation(static_cast<unsigned char>(text[at])); ++back)
    --at;
  return at;
}

// `base` and `suffix` as one name, the base cut short at a character boundary where the
// two would not fit in one level of a path. A cut name without a suffix loses the dots
// and blanks left at its end, which Windows would drop.
std::string FittedName(std::string_view base, std::string_view suffix) {
  const auto join = [&](std::size_t length) { return std::string(base.substr(0, length)).append(suffix); };
  std::string name = join(base.size());
  if (os::FitsInOneName(name)) return name;
  // The longest start of the base that fits, by halving: a cut at `fits` fits, one at
  // `over` does not (each moved back to its character's start).
  std::size_t fits = 0;
  std::size_t over = base.size();
  while (over - fits > 1) {
    const std::size_t middle = fits + (over - fits) / 2;
    (os::FitsInOneName(join(CharacterStart(base, middle))) ? fits : over) = middle;
  }
  std::string_view kept = base.substr(0, CharacterStart(base, fits));
  if (suffix.empty()) kept = kept.substr(0, kept.find_last_not_of(". ") + 1);
  return std::string(kept).append(suffix);
}

}  // namespace

namespace {

// Each base name, with "-2", "-3"... where an earlier one or one of `reserved` took it
// (compared without regard to ASCII case), and `extension`.
std::vector<std::string> NumberedNames(const std::vector<std::string>& bases, const std::vector<std::string>& reserved,
                                       std::string_view extension) {
  std::unordered_set<std::string> taken;  // in lower case
  for (const std::string& name : reserved) taken.insert(LowerAscii(name));
  // For each base name met (in lower case), the number that its next "-N" tries first;
  // every lower one is taken, so that many books of one name try each number once.
  std::unordered_map<std::string, int> nextNumbers;
  std::vector<std::string> names;
  names.reserve(bases.size());
  for (const std::string& base : bases) {
    const auto [next, firstMet] = nextNumbers.try_emplace(LowerAscii(base), 2);
    std::string name = FittedName(base, extension);
    // A base met before has had its own name taken then.
    if (!firstMet || !taken.insert(LowerAscii(name)).second) {
      do name = FittedName(base, "-" + std::to_string(next->second++) + std::string(extension));
      while (!taken.insert(LowerAscii(name)).second);
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

std::vector<std::string> BatchFolderNames(const std::vector<std::string>& books,
                                          const std::vector<std::string>& reserved) {
  std::vector<std::string> bases;
  bases.reserve(books.size());
  for (const std::string& book : books) bases.push_back(BookFolderName(book));
  return NumberedNames(bases, reserved, "");
}

std::vector<std::string> BookFileNames(const std::vector<std::string>& books, std::string_view folder,
                                       std::string_view extension) {
  std::vector<std::string> bases;
  bases.reserve(books.size());
  for (const std::string& book : books) bases.push_back(book == "-" ? BookTitle("-", folder) : BookFolderName(book));
  return NumberedNames(bases, {}, extension);
}

}  // namespace folian
