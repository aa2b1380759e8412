#pragma once
// The command line's rules, apart from the console: what the arguments ask for, and the
// names of a batch's subfolders.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encodings.h"
#include "Os.h"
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

struct Options {
  EncodingChoice from{Encoding::Windows1251};
  std::size_t pageLength = PageLength;
  bool clean = false;  // remove the pages of an earlier book after the run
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

// cp1251, cp866, koi8-r, utf-8, auto and their other spellings, in any case.
std::optional<EncodingChoice> ParseEncoding(std::string_view name);
// A whole decimal number from kMinPageLength to kMaxPageLength.
std::optional<std::size_t> ParsePageLength(std::string_view text);

// The subfolder of a book in a batch: its file name without the extension, made a
// single harmless folder name; "stdin" for standard input.
std::string BookFolderName(std::string_view bookPath);
// The page files in `folder` past a run of `pages` pages (textN.wml with N >= pages),
// in the order of their numbers: the pages of an earlier, longer book. The file `book`
// (the book just converted, when it is a file) is never one of them.
std::vector<std::string> EarlierPages(const std::string& folder, int pages, const std::optional<os::FileId>& book);
// "2 pages of an earlier book (text3.wml to text4.wml)".
std::string DescribeEarlierPages(const std::vector<std::string>& names);

// The subfolders of a batch's books in order: each book's folder name, with "-2", "-3"...
// added where an earlier book took the name (compared without regard to ASCII case).
std::vector<std::string> BatchFolderNames(const std::vector<std::string>& books);

}  // namespace folian::cli
