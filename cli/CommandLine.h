#pragma once
// The command line's rules, apart from the console: what the arguments ask for, and the
// run they make.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Batch.h"
#include "Encodings.h"
#include "Os.h"
#include "PageBreak.h"
#include "PageFormat.h"
#include "PageWriter.h"

namespace folian::cli {

inline constexpr std::size_t kMinPageLength = 64;
inline constexpr std::size_t kMaxPageLength = 1 << 20;

// The help: what the program does, every option from the one table that the parser
// reads, how `auto` tells a book's encoding, and the exit status.
std::string UsageText();

// What a usage error says below its message, rather than the whole help.
inline constexpr std::string_view kTryHelp = "Try 'folian-convert --help' for more information.";

// What --from names; nullopt for auto.
struct EncodingChoice {
  std::optional<Encoding> encoding;
};

struct Options {
  EncodingChoice from;  // auto unless --from names one
  std::size_t pageLength = PageLength;
  const PageFormat* format = &WmlFormat();  // what the pages are (format/PageFormat.h)
  BreakRule breakRule = BreakRule::Exact;
  bool wmlLines = false;  // --wml-lines: the WML pages keep the book's lines (WmlLinesFormat)
  std::string language;   // the XHTML pages' language tag; empty to tell it from each book
  ParagraphChoice paragraphs = ParagraphChoice::Auto;  // how the XHTML pages join a book's lines
  bool clean = false;                                  // remove the pages of an earlier book after the run
  std::vector<std::string> books;                      // "-" for standard input
  std::string outdir;
};

enum class Action { Convert, Help, Version, UsageError };

struct Command {
  Action action = Action::Convert;
  Options options;    // for Convert
  std::string error;  // for UsageError: what was wrong, without the program's name
};

// The run that the options ask for, by the command line's rules: the folder as given
// (on Linux "out " is a folder of its own), made for an empty book too, "-" for standard
// input, and the pages of an earlier book told or removed.
RunOptions RunOptionsOf(const Options& options);

// Reads the arguments after the program's name: options anywhere ("--name VALUE" or
// "--name=VALUE"; -h and -V for --help and --version), "--" ending them, then one or
// more books and the output folder last.
Command ParseCommandLine(const std::vector<std::string>& args);

// auto, and each encoding's --from names (kEncodings: cp1251, windows-1251, cp866...), in
// any case.
std::optional<EncodingChoice> ParseEncoding(std::string_view name);
// A whole decimal number from kMinPageLength to kMaxPageLength.
std::optional<std::size_t> ParsePageLength(std::string_view text);
// A page format by its name (wml, xhtml), in any case; null for none.
const PageFormat* ParseFormat(std::string_view name);
// exact or words, in any case.
std::optional<BreakRule> ParseBreakRule(std::string_view name);
// auto, lines or wrapped, in any case.
std::optional<ParagraphChoice> ParseParagraphs(std::string_view name);

}  // namespace folian::cli
