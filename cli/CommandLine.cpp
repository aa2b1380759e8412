/*
 * Turns an argument list into a Command, and its options into the settings of a run. Nothing is
 * printed here: help, version and usage errors are returned for the caller to act on. One table of
 * options feeds both the help text and the parser, and each row's function checks a value and
 * stores it in Options. Once all arguments are read, the rules that span several options are
 * applied, and only then are the operands split into books and output folder. The first error
 * found ends the parsing. The name parsers at the end answer nullopt or null for an unknown name,
 * and the table's functions make the messages of it.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <cstdint>
#include <utility>

#include "BookLanguage.h"
#include "Os.h"
#include "PageWriter.h"
#include "Text.h"
#include "XhtmlPage.h"

namespace folian::cli {

namespace {

// The --from names of every encoding, "cp1251, cp866, ... or auto".
std::string EncodingNames() {
  std::string names;
  for (const EncodingRow& row : kEncodings) names += std::string(row.fromName) + ", ";
  // Cuts the ", " left after the last name: "cp1251, cp866, " becomes "cp1251, cp866 or auto".
  return names.substr(0, names.size() - 2) + " or auto";
}

// What --help says of auto: it names the code pages that the letters choose among.
std::string AutoHelp() {
  std::string weighed;
  std::size_t left = 0;
  // Counts the weighed rows first, since the separator after a name depends on how many are still
  // to come.
  for (const EncodingRow& row : kEncodings) left += row.weighed;
  for (const EncodingRow& row : kEncodings) {
    if (!row.weighed) continue;
    // `left` is lowered before it is tested. With three names it goes 2, 1, 0, which gives ", ",
    // then " or ", then nothing: "a, b or c".
    weighed += std::string(row.fromName) + (--left > 1 ? ", " : left == 1 ? " or " : "");
  }
  return "the default: a byte order mark decides (UTF-8, UTF-16); else a book that is mostly well-formed UTF-8 is "
         "UTF-8, and a bad byte in it an error; else how the Russian letters of its first 4096 bytes from 0x80 up "
         "fall in each code page chooses " +
         weighed +
         ", without regard to case (koi8-u where its own letters stand, maccyrillic only where its own capitals "
         "and я decide), and cp1251 where they do not tell. The choice is said on stderr, and a guess called one";
}

// One option: its name (and a letter for it, or none), the name of its value (none for
// a flag), its help, and what it does with its value: the usage error, or empty when
// the value is taken.
struct OptionSpec {
  std::string_view name;
  // Shown in the help only; the parser compares "-h" and "-V" itself, so a letter added to a row
  // is not recognised by that alone.
  std::string_view letter;
  // Empty or not, this also tells the parser whether the option takes a value.
  std::string_view value;
  std::string_view needs;  // what the usage error says is missing without a value
  std::string help;
  // Null for --help and --version, which the parser answers itself and skips in its search of the
  // table.
  std::function<std::string(Options& options, std::string_view value)> take;
};

// Every option, in the order the help lists them; --help and --version are answered
// before the others are looked at.
const std::vector<OptionSpec>& OptionTable() {
  // Built at the first call and kept for the rest of the program, so pointers to rows and views of
  // their names stay valid after the search.
  static const std::vector<OptionSpec> table = {
      {"--from", "", "ENCODING", "an encoding", "the books' encoding, one of those below (auto by default)",
       [](Options& options, std::string_view value) -> std::string {
         const auto choice = ParseEncoding(value);
         if (!choice) return "unknown encoding " + std::string(value) + " (" + EncodingNames() + ")";
         options.from = *choice;
         return {};
       }},
      {"--format", "", "FORMAT", "wml, xhtml or epub",
       "wml (the default): WML 1.1 decks in KOI8-R; or xhtml: HTML5 pages in UTF-8 that are also well-formed XML "
       "(XHTML), with a "
       "contents page; or epub: one EPUB 3 book, OUTDIR/NAME.epub, a document a chapter",
       [](Options& options, std::string_view value) -> std::string {
         const PageFormat* format = ParseFormat(value);
         if (!format) return "unknown format " + std::string(value) + " (wml, xhtml or epub)";
         options.format = format;
         return {};
       }},
      {"--lang", "", "TAG", "a language tag",
       "the language of XHTML pages, a BCP 47 tag such as ru, uk, be, bg, en or en-GB: the pages say it, and their "
       "links and headings are in it (Russian, Ukrainian, Belarusian, Bulgarian, or else English); by default each "
       "book's own, told from its letters",
       [](Options& options, std::string_view value) -> std::string {
         if (!IsLanguageTag(value))
           return "--lang takes a language tag of letters, digits and hyphens such as ru or en-GB, not " +
                  std::string(value);
         // Kept as typed, with its case unchanged.
         options.language = value;
         return {};
       }},
      {"--page-length", "", "N", "a number",
       "book characters per page, from " + std::to_string(kMinPageLength) + " to " + std::to_string(kMaxPageLength) +
           " (default " + std::to_string(PageLength) + ")",
       [](Options& options, std::string_view value) -> std::string {
         const auto length = ParsePageLength(value);
         if (!length)
           return "--page-length takes a whole number from " + std::to_string(kMinPageLength) + " to " +
                  std::to_string(kMaxPageLength) + ", not " + std::string(value);
         options.pageLength = *length;
         return {};
       }},
      {"--break", "", "RULE", "exact or words",
       "where a page ends: exact (the default for WML) at the page length; or words (the default for XHTML): "
       "after the last line end or blank within it, so that only a word longer than a page is cut, and on XHTML "
       "pages a dash that stands alone goes with the word after it",
       [](Options& options, std::string_view value) -> std::string {
         const auto rule = ParseBreakRule(value);
         if (!rule) return "unknown break rule " + std::string(value) + " (exact or words)";
         options.breakRule = *rule;
         return {};
       }},
      {"--wml-lines", "", "", "",
       "WML pages that keep the book's lines on a WAP browser, with a title and a Previous link",
       [](Options& options, std::string_view) -> std::string {
         // Only noted here: a --format may still follow, so ParseCommandLine picks the format
         // after the last argument.
         options.wmlLines = true;
         return {};
       }},
      {"--paragraphs", "", "HOW", "auto, lines or wrapped",
       "how XHTML pages make paragraphs of a book's lines: auto (the default) tells it from the start of each book "
       "and says it on stderr (wrapped, one paragraph a line, or lines that stand as they are); lines: each line "
       "stays a line of the page, as verse and code want; wrapped: lines wrapped at a width are joined into "
       "paragraphs, which a blank, indented or short line or one of dialogue starts",
       [](Options& options, std::string_view value) -> std::string {
         const auto choice = ParseParagraphs(value);
         if (!choice) return "--paragraphs takes auto, lines or wrapped, not " + std::string(value);
         options.paragraphs = *choice;
         return {};
       }},
      {"--clean", "", "", "",
       "remove the pages of an earlier, longer book from OUTDIR: the files textN.wml (textN.html with --format "
       "xhtml) for N at or past the new page count",
       [](Options& options, std::string_view) -> std::string {
         options.clean = true;
         return {};
       }},
      {"--help", "-h", "", "", "show this help and exit", nullptr},
      {"--version", "-V", "", "", "show the version and exit", nullptr},
  };
  return table;
}

// `text` wrapped into lines of at most `width` characters (counting UTF-8 characters),
// each but the first indented by `indent` blanks.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width) {
  std::string out;
  // The caller has already written the item's head up to the indent, so the first line starts
  // there without blanks of its own.
  std::size_t column = indent;
  bool first = true;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // The 1 is the blank before the word. At column 70 with a width of 80, a word of 9 still fits
    // (80), and one of 10 goes to the next line (81). A word is never split, so one wider than the
    // line runs past it.
    if (!first && column + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  return out;
}

}  // namespace

std::string UsageText() {
  constexpr std::size_t kHelpColumn = 22, kWidth = 80;
  std::string text =
      "Usage: folian-convert [OPTION]... BOOK OUTDIR\n"
      "       folian-convert [OPTION]... BOOK... OUTDIR\n"
      "Converts BOOK, a plain-text book or a FictionBook (.fb2, told by its content),\n"
      "into numbered pages in the folder OUTDIR, which is created when missing: WML 1.1\n"
      "pages in KOI8-R (text0.wml, text1.wml, ...), or XHTML (HTML5) pages in UTF-8\n"
      "(text0.html, text1.html, ...) with their contents, index.html. With more than\n"
      "one book, each goes into its own subfolder of OUTDIR, named after the book's\n"
      "file name without its extension, and with XHTML pages OUTDIR/index.html lists\n"
      "the books. With --format epub each book is one file in OUTDIR, named after the\n"
      "book's file name: OUTDIR/NAME.epub. A BOOK of - is read from standard input.\n"
      "\n";
  // Each item's head, then its help from the help column on (below a longer head).
  const auto item = [&](std::string head, std::string_view help) {
    // A head of exactly 22 characters also gets a line of its own, as no blank would be left
    // between it and the help.
    if (head.size() >= kHelpColumn) head += "\n" + std::string(kHelpColumn, ' ');
    // Pads a short head: "  --from ENCODING" has 17 characters and gets 5 blanks. A head that was
    // broken above is already longer than the column, and the max keeps resize from cutting it.
    head.resize(std::max(head.size(), kHelpColumn), ' ');
    text += head + Wrap(help, kHelpColumn, kWidth) + "\n";
  };
  for (const OptionSpec& option : OptionTable()) {
    std::string head = "  ";
    if (!option.letter.empty()) head += std::string(option.letter) + ", ";
    head += option.name;
    if (!option.value.empty()) head += " " + std::string(option.value);
    item(head, option.help);
  }
  text += "\nENCODING is one of these, in any case:\n";
  item("  auto", AutoHelp());
  for (const EncodingRow& row : kEncodings)
    item("  " + std::string(row.fromName) + ", " + std::string(row.otherName), row.help);
  text +=
      "\n"
      "Every page on disk is whole: a stopped run leaves the pages before the stop, and\n"
      "no part of a page.\n"
      "\n"
      "Exit status: 0 when every page was written, 1 when a conversion failed,\n"
      "2 when the command line was wrong, 128 + the signal's number when stopped by\n"
      "one.\n";
  return text;
}

namespace {

// Whether args[i] is option `name`, as "--name VALUE" or "--name=VALUE"; its value, or
// nullopt when it is missing, goes to `value`.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                std::optional<std::string>& value) {
  const std::string& arg = args[i];
  if (arg == name) {
    // The next argument is the value whatever it looks like, so "--from --clean" asks for an
    // encoding named "--clean". Advancing `i` keeps the caller's loop from reading the value
    // again. With no argument left the option still counts as found, and the caller reports the
    // lack.
    value = i + 1 < args.size() ? std::optional<std::string>(args[++i]) : std::nullopt;
    return true;
  }
  // The length is tested first so that the index is within the string. The "=" must follow at
  // once, or "--format=xhtml" could pass for a shorter option that begins the same way. "--lang="
  // gives an empty value, not a missing one.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

// The options parsed so far are dropped: a usage error carries default Options.
Command Usage(std::string error) { return {Action::UsageError, {}, std::move(error)}; }

// A format that writes one file a book cuts it by its chapters and leaves no pages to
// clean: the options of pages are refused with it.
std::string RefusedWithOneFile(const Options& options, const std::vector<std::string_view>& given) {
  if (options.format->Output() != OutputKind::OneFile) return {};
  const std::string with = "it cannot go with --format " + std::string(options.format->Name());
  // Goes by the options typed, not by their values, so "--break exact" is refused too although
  // exact is the default. The first such option on the command line is the one named.
  for (const std::string_view name : given) {
    if (name == "--page-length" || name == "--break")
      return std::string(name) + " cuts pages, and an EPUB is cut by its chapters; " + with;
    if (name == "--clean") return "--clean removes pages of an earlier book; " + with;
  }
  return {};
}

}  // namespace

Command ParseCommandLine(const std::vector<std::string>& args) {
  Command command;
  Options& options = command.options;
  std::vector<std::string> operands;
  // A value alone cannot show whether it was typed or is the default. The rules after the loop
  // need to know: --break exact on XHTML pages must not be turned into words.
  std::vector<std::string_view> given;  // the options met, by name
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" even a name that starts with a hyphen is a book or the folder, and so is a second
    // "--".
    if (optionsEnded) {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Answered at once, whatever follows, but an error in an earlier argument comes first. As the
    // value of an option before it, as in "--from --help", it never gets here.
    if (arg == "--help" || arg == "-h") return {Action::Help, {}, {}};
    if (arg == "--version" || arg == "-V") return {Action::Version, {}, {}};
    const OptionSpec* matched = nullptr;
    std::optional<std::string> value;
    for (const OptionSpec& option : OptionTable()) {
      if (!option.take) continue;
      // A flag must match the whole argument, so "--clean=1" matches no row and ends as an unknown
      // option.
      if (option.value.empty() ? arg == option.name : TakeOption(args, i, option.name, value)) {
        matched = &option;
        break;
      }
    }
    if (matched) {
      given.push_back(matched->name);
      // Tested before `take` is called, because value_or below would turn a missing value into an
      // empty one.
      if (!matched->value.empty() && !value)
        return Usage(std::string(matched->name) + " needs " + std::string(matched->needs));
      // A flag's function gets an empty string. An option given twice is taken twice, and the
      // later value replaces the earlier.
      if (std::string error = matched->take(options, value.value_or(std::string())); !error.empty())
        return Usage(std::move(error));
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      // A lone "-", which stands for standard input, also comes here, as the test above wants more
      // than one character.
      operands.push_back(arg);
    }
  }
  // Done after the loop so that --wml-lines and --format may come in either order. Formats are
  // told apart by address, here and below.
  if (options.wmlLines) {
    if (options.format != &WmlFormat())
      return Usage("--wml-lines makes WML pages; it cannot go with --format " + std::string(options.format->Name()));
    options.format = &WmlLinesFormat();
  }
  if (std::string error = RefusedWithOneFile(options, given); !error.empty()) return Usage(std::move(error));
  // XHTML pages are read as a book is, a word never cut; WML pages keep the window's cut.
  if (options.format == &XhtmlFormat() && std::find(given.begin(), given.end(), "--break") == given.end())
    options.breakRule = BreakRule::Words;
  if (operands.size() < 2) return Usage("expected BOOK and OUTDIR");
  // The size was checked above, so there is a last operand to take and at least one book is left:
  // "a b out" gives the books a and b and the folder out.
  options.outdir = std::move(operands.back());
  operands.pop_back();
  // Counted after the folder is taken off, so only books are looked at.
  if (std::count(operands.begin(), operands.end(), "-") > 1) return Usage("standard input (-) can be read only once");
  options.books = std::move(operands);
  return command;
}

RunOptions RunOptionsOf(const Options& options) {
  RunOptions run;
  run.pageLength = options.pageLength;
  run.breakRule = options.breakRule;
  // Already WmlLinesFormat where --wml-lines was given, which is why `wmlLines` itself is not
  // passed on.
  run.format = options.format;
  run.language = options.language;
  run.paragraphs = options.paragraphs;
  // Stays nullopt for auto.
  run.encoding = options.from.encoding;
  run.tellEarlierPages = true;
  run.clean = options.clean;
  run.dashIsStandardInput = true;
  run.trimFolder = false;
  run.makeFolderForEmptyBook = true;
  return run;
}

std::optional<EncodingChoice> ParseEncoding(std::string_view name) {
  const std::string n = LowerAscii(name);
  // An EncodingChoice with nothing in it means auto, while nullopt below means an unknown name.
  // Callers must keep the two apart.
  if (n == "auto") return EncodingChoice{};
  // Only the typed name is lowered, so a name in the table has to be in lower case to be found.
  for (const Encoding encoding : AllEncodings())
    if (n == encoding.Row().fromName || n == encoding.Row().otherName) return EncodingChoice{encoding};
  return std::nullopt;
}

std::optional<std::size_t> ParsePageLength(std::string_view text) {
  unsigned long long n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars skips no blanks and takes no sign, and a number too large for the type is an error.
  // The end must also be reached, or "100x" would pass as 100.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Both bounds are allowed: 64 and 1048576 pass, 63 and 1048577 do not. The cast below therefore
  // loses nothing.
  if (n < kMinPageLength || n > kMaxPageLength) return std::nullopt;
  return static_cast<std::size_t>(n);
}

const PageFormat* ParseFormat(std::string_view name) {
  const std::string n = LowerAscii(name);
  // Goes through the list of formats rather than fixed names, so a format added to it is found
  // here, though the help and error texts name theirs by hand.
  for (const PageFormat* format : PageFormats())
    if (format->Name() == n) return format;
  return nullptr;
}

std::optional<BreakRule> ParseBreakRule(std::string_view name) {
  const std::string n = LowerAscii(name);
  if (n == "exact") return BreakRule::Exact;
  if (n == "words") return BreakRule::Words;
  return std::nullopt;
}

std::optional<ParagraphChoice> ParseParagraphs(std::string_view name) {
  const std::string n = LowerAscii(name);
  if (n == "auto") return ParagraphChoice::Auto;
  if (n == "lines") return ParagraphChoice::Lines;
  if (n == "wrapped") return ParagraphChoice::Wrapped;
  // An empty name ends here too, so "--paragraphs=" is a usage error and not auto.
  return std::nullopt;
}

}  // namespace folian::cli
