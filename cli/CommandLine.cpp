#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Os.h"
#include "PageWriter.h"
#include "Text.h"
#include "XhtmlPage.h"

namespace folian::cli {

const std::string_view kUsage =
    "Usage: folian-convert [OPTION]... BOOK OUTDIR\n"
    "       folian-convert [OPTION]... BOOK... OUTDIR\n"
    "Converts BOOK, a plain-text book, into numbered pages in the folder OUTDIR, which\n"
    "is created when missing: WML 1.1 pages in KOI8-R (text0.wml, text1.wml, ...), or\n"
    "XHTML Mobile pages in UTF-8 (text0.html, text1.html, ...) with their contents,\n"
    "index.html. With more than one book, each goes into its own subfolder of OUTDIR,\n"
    "named after the book's file name without its extension, and with XHTML pages\n"
    "OUTDIR/index.html lists the books. A BOOK of - is read from standard input.\n"
    "\n"
    "  --from ENCODING     the books' encoding: cp1251 (the default), cp866, koi8-r,\n"
    "                      utf-8, utf-16 (by its byte order mark, little-endian\n"
    "                      without one), or auto (UTF-16 or UTF-8 by the book's byte\n"
    "                      order mark, UTF-8 when the book is valid UTF-8 with a\n"
    "                      non-ASCII character, else cp1251)\n"
    "  --format FORMAT     wml (the default): WML 1.1 decks in KOI8-R; or xhtml: XHTML\n"
    "                      Mobile Profile 1.0 documents in UTF-8, with a contents page\n"
    "  --page-length N     book characters per page, from 64 to 1048576 (default 9216)\n"
    "  --break RULE        where a page ends: exact (the default) at the page length;\n"
    "                      or words: after the last line end or blank within it, so\n"
    "                      that only a word longer than a page is cut\n"
    "  --clean             remove the pages of an earlier, longer book from OUTDIR:\n"
    "                      the files textN.wml (textN.html with --format xhtml) for N\n"
    "                      at or past the new page count\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Every page on disk is whole: a stopped run leaves the pages before the stop, and\n"
    "no part of a page.\n"
    "\n"
    "Exit status: 0 when every page was written, 1 when a conversion failed,\n"
    "2 when the command line was wrong, 128 + the signal's number when stopped by one.\n";

namespace {

// Whether args[i] is option `name`, as "--name VALUE" or "--name=VALUE"; its value, or
// nullopt when it is missing, goes to `value`.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                std::optional<std::string>& value) {
  const std::string& arg = args[i];
  if (arg == name) {
    value = i + 1 < args.size() ? std::optional<std::string>(args[++i]) : std::nullopt;
    return true;
  }
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

Command Usage(std::string error) { return {Action::UsageError, {}, std::move(error)}; }

}  // namespace

Command ParseCommandLine(const std::vector<std::string>& args) {
  Command command;
  Options& options = command.options;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::optional<std::string> value;
    if (optionsEnded) {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      return {Action::Help, {}, {}};
    } else if (arg == "--version") {
      return {Action::Version, {}, {}};
    } else if (TakeOption(args, i, "--from", value)) {
      if (!value) return Usage("--from needs an encoding");
      const auto choice = ParseEncoding(*value);
      if (!choice) return Usage("unknown encoding " + *value + " (cp1251, cp866, koi8-r, utf-8, utf-16 or auto)");
      options.from = *choice;
    } else if (TakeOption(args, i, "--page-length", value)) {
      if (!value) return Usage("--page-length needs a number");
      const auto length = ParsePageLength(*value);
      if (!length) return Usage("--page-length takes a whole number from 64 to 1048576, not " + *value);
      options.pageLength = *length;
    } else if (TakeOption(args, i, "--format", value)) {
      if (!value) return Usage("--format needs wml or xhtml");
      const auto format = ParseFormat(*value);
      if (!format) return Usage("unknown format " + *value + " (wml or xhtml)");
      options.format = *format;
    } else if (TakeOption(args, i, "--break", value)) {
      if (!value) return Usage("--break needs exact or words");
      const auto rule = ParseBreakRule(*value);
      if (!rule) return Usage("unknown break rule " + *value + " (exact or words)");
      options.breakRule = *rule;
    } else if (arg == "--clean") {
      options.clean = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() < 2) return Usage("expected BOOK and OUTDIR");
  options.outdir = std::move(operands.back());
  operands.pop_back();
  if (std::count(operands.begin(), operands.end(), "-") > 1) return Usage("standard input (-) can be read only once");
  options.books = std::move(operands);
  return command;
}

std::optional<EncodingChoice> ParseEncoding(std::string_view name) {
  const std::string n = LowerAscii(name);
  if (n == "cp1251" || n == "windows-1251") return EncodingChoice{Encoding::Windows1251};
  if (n == "cp866" || n == "ibm866") return EncodingChoice{Encoding::CP866};
  if (n == "koi8-r" || n == "koi8r") return EncodingChoice{Encoding::KOI8R};
  if (n == "utf-8" || n == "utf8") return EncodingChoice{Encoding::UTF8};
  if (n == "utf-16" || n == "utf16") return EncodingChoice{Encoding::UTF16};
  if (n == "auto") return EncodingChoice{std::nullopt};
  return std::nullopt;
}

std::optional<std::size_t> ParsePageLength(std::string_view text) {
  unsigned long long n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (n < kMinPageLength || n > kMaxPageLength) return std::nullopt;
  return static_cast<std::size_t>(n);
}

std::optional<Format> ParseFormat(std::string_view name) {
  const std::string n = LowerAscii(name);
  if (n == "wml") return Format::Wml;
  if (n == "xhtml") return Format::Xhtml;
  return std::nullopt;
}

std::optional<BreakRule> ParseBreakRule(std::string_view name) {
  const std::string n = LowerAscii(name);
  if (n == "exact") return BreakRule::Exact;
  if (n == "words") return BreakRule::Words;
  return std::nullopt;
}

std::string_view PageExtension(Format format) noexcept { return format == Format::Xhtml ? ".html" : ".wml"; }

namespace {

// Whether a file name is `expected`, which is in lower case, as the file system compares names.
bool IsName(std::string_view name, std::string_view expected) noexcept {
  return os::NamesIgnoreCase() ? SameText(name, expected) : name == expected;
}

// The file name part of a path: what follows its last separator or drive colon.
std::string_view FileNamePart(std::string_view path) noexcept {
  std::size_t start = path.size();
  while (start > 0 && !os::IsSeparator(path[start - 1]) && !os::IsDriveColon(path, start - 1)) --start;
  return path.substr(start);
}

}  // namespace

std::optional<std::uint64_t> PageFileNumber(std::string_view name, std::string_view extension) noexcept {
  return PageNumberOf(name, extension);
}

bool RunWritesFile(std::string_view name, int pages, Format format) noexcept {
  const std::optional<std::uint64_t> number = PageFileNumber(name, PageExtension(format));
  if (number) return *number < static_cast<std::uint64_t>(std::max(pages, 0));
  return format == Format::Xhtml && IsName(name, kContentsFileName);
}

std::string BookTitle(std::string_view bookPath, std::string_view folder) {
  if (bookPath == "-") {
    std::string_view path = TrimBlanks(folder);
    while (path.size() > os::RootLength(path) && os::IsSeparator(path.back())) path.remove_suffix(1);
    const std::string_view name = path.size() > os::RootLength(path) ? FileNamePart(path) : std::string_view();
    return name.empty() || name == "." || name == ".." ? "stdin" : std::string(name);
  }
  const std::string_view name = FileNamePart(bookPath);
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot != std::string_view::npos && dot > 0 ? name.substr(0, dot) : name;
  return std::string(stem.find_first_not_of(". ") == std::string_view::npos ? name : stem);
}

// Separators, drive colons and the characters that Windows refuses become "_", dots and
// blanks at the ends go (so "." and ".." cannot arise, and Windows would drop trailing
// ones anyway), an empty name is "book", and a Windows device name gets a "_".
std::string BookFolderName(std::string_view bookPath) {
  if (bookPath == "-") return "stdin";
  std::string_view name = FileNamePart(bookPath);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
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

std::vector<std::string> EarlierPages(const std::string& folder, int pages, const os::ProtectedFiles& books,
                                      Format format) {
  std::vector<std::pair<std::uint64_t, std::string>> found;
  os::ForEachName(folder, [&](const std::string& name) {
    const std::optional<std::uint64_t> number = PageFileNumber(name, PageExtension(format));
    if (!number || *number < static_cast<std::uint64_t>(pages)) return;
    if (!books.Empty()) {
      const std::optional<os::FileId> id = os::IdentifyFile(JoinPath(folder, name));
      if (id && books.Find(*id)) return;
    }
    found.emplace_back(*number, name);
  });
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& page : found) names.push_back(std::move(page.second));
  return names;
}

std::string DescribeEarlierPages(const std::vector<std::string>& names) {
  std::string text = std::to_string(names.size()) + (names.size() == 1 ? " page" : " pages") + " of an earlier book (";
  text += names.front();
  if (names.size() > 1) text += " to " + names.back();
  return text + ")";
}

namespace {

// `at` moved back to the start of the UTF-8 sequence that it falls in (over at most three
// continuation bytes), so that a cut there splits no character.
std::size_t CharacterStart(std::string_view text, std::size_t at) noexcept {
  for (int back = 0; back < 3 && at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
       ++back)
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

std::vector<std::string> BatchFolderNames(const std::vector<std::string>& books,
                                          const std::vector<std::string>& reserved) {
  std::unordered_set<std::string> taken;  // in lower case
  for (const std::string& name : reserved) taken.insert(LowerAscii(name));
  // For each base name met (in lower case), the number that its next "-N" tries first;
  // every lower one is taken, so that many books of one name try each number once.
  std::unordered_map<std::string, int> nextNumbers;
  std::vector<std::string> names;
  names.reserve(books.size());
  for (const std::string& book : books) {
    const std::string base = BookFolderName(book);
    const auto [next, firstMet] = nextNumbers.try_emplace(LowerAscii(base), 2);
    std::string name = FittedName(base, "");
    // A base met before has had its own name taken then.
    if (!firstMet || !taken.insert(LowerAscii(name)).second) {
      do name = FittedName(base, "-" + std::to_string(next->second++));
      while (!taken.insert(LowerAscii(name)).second);
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace folian::cli
