#pragma once
// The command line's rules, apart from the console: what the arguments ask for, and the
// names of a batch's subfolders.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encodings.h"
#include "Os.h"
#include "PageBreak.h"
#include "PageWriter.h"

namespace folian::cli {

// Said on stdout when every page is written, as the window says it.
inline constexpr std::string_view kCompletionText = "Конвертация завершена";

inline constexpr std::size_t kMinPageLength = 64;
inline constexpr std::size_t kMaxPageLength = 1 << 20;

extern const std::string_view kUsage;

// What --from names; nullopt for auto.
struct EncodingChoice {
  std::optional<Encoding> encoding;
};

// What the pages are: WML 1.1 decks in KOI8-R, or XHTML Mobile documents in UTF-8.
enum class Format { Wml, Xhtml };

struct Options {
  EncodingChoice from{Encoding::Windows1251};
  std::size_t pageLength = PageLength;
  Format format = Format::Wml;
  BreakRule breakRule = BreakRule::Exact;
  bool clean = false;              // remove the pages of an earlier book after the run
  std::vector<std::string> books;  // "-" for standard input
  std::string outdir;
};

enum class Action { Convert, Help, Version, UsageError };

struct Command {
  Action action = Action::Convert;
  Options options;    // for Convert
  std::string error;  // for UsageError: what was wrong, without the program's name
};

// Reads the arguments after the program's name: options anywhere ("--name VALUE" or
// "--name=VALUE"), "--" ending them, then one or more books and the output folder last.
Command ParseCommandLine(const std::vector<std::string>& args);

// cp1251, cp866, koi8-r, utf-8, utf-16, auto and their other spellings, in any case.
std::optional<EncodingChoice> ParseEncoding(std::string_view name);
// A whole decimal number from kMinPageLength to kMaxPageLength.
std::optional<std::size_t> ParsePageLength(std::string_view text);
// wml or xhtml, in any case.
std::optional<Format> ParseFormat(std::string_view name);
// exact or words, in any case.
std::optional<BreakRule> ParseBreakRule(std::string_view name);

// ".wml" or ".html": the pages are "text", their number, and this.
std::string_view PageExtension(Format format) noexcept;
// N for a file name "textN" + `extension` as pages are named (decimal, no leading zero;
// the case ignored where the file system ignores it); nullopt for any other name.
std::optional<std::uint64_t> PageFileNumber(std::string_view name, std::string_view extension) noexcept;
// Whether a run of `pages` pages in `format` writes a file of this name: textN for N
// below `pages`, and for XHTML the contents page as well.
bool RunWritesFile(std::string_view name, int pages, Format format) noexcept;

// The name on a book's XHTML pages: its file name without the extension (the whole file
// name when nothing else is left); for standard input, the name of the folder that its
// pages go into, or "stdin" when that has none.
std::string BookTitle(std::string_view bookPath, std::string_view folder);

// The subfolder of a book in a batch: its file name without the extension, made a
// single harmless folder name; "stdin" for standard input.
std::string BookFolderName(std::string_view bookPath);
// The page files of `format` in `folder` past a run of `pages` pages (textN.wml or
// textN.html with N >= pages), in the order of their numbers: the pages of an earlier,
// longer book. A file that is one of `books` (the run's books) is never one of them.
std::vector<std::string> EarlierPages(const std::string& folder, int pages, const os::ProtectedFiles& books,
                                      Format format);
// "2 pages of an earlier book (text3.wml to text4.wml)".
std::string DescribeEarlierPages(const std::vector<std::string>& names);

// The subfolders of a batch's books in order: each book's folder name, with "-2", "-3"...
// added where an earlier book or one of `reserved` took the name (compared without
// regard to ASCII case). Where a name with its number would be too long for the file
// system, the name is cut short at a character boundary to make room for the number.
std::vector<std::string> BatchFolderNames(const std::vector<std::string>& books,
                                          const std::vector<std::string>& reserved = {});

}  // namespace folian::cli
