/*
 * Checks how ParseCommandLine turns a list of arguments into a Command, which holds an action, an
 * error text and the options, and how RunOptionsOf turns those options into the settings of a run.
 * Two of the tests walk tables of argument lists, and one feeds names and numbers straight to
 * ParseEncoding and ParsePageLength. Another reads the text of UsageText back and holds it against
 * the parser and the encoding table, so that help, names and table can't drift apart. The tests
 * share no state and may run in any order.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace folian::cli {
namespace {

using Args = std::vector<std::string>;

// The rows fix which complaint wins and its exact wording. Help is given even when an unknown
// option follows it. An empty value differs from a missing one: "--format=" is an unknown format
// with an empty name, hence the two spaces in its message, while "--format" as the last argument
// "needs" a value. Options that can't go together are refused in whichever order they come, as the
// two rows with --wml-lines and xhtml show. A lone "-" counts as an operand, and a second one is
// refused.
TEST(CommandLineRules, WhatTheArgumentsAskFor) {
  const struct {
    Args args;
    Action action;
    // Empty in the rows that aren't usage errors, so these also check that no message is left
    // behind.
    std::string error;
  } cases[] = {
      {{"--help"}, Action::Help, ""},
      {{"-h"}, Action::Help, ""},
      {{"a", "--version", "b"}, Action::Version, ""},
      {{"a", "-V", "b"}, Action::Version, ""},
      {{"a", "b", "--help", "--frobnicate"}, Action::Help, ""},
      {{"-H", "a", "b"}, Action::UsageError, "unknown option -H"},
      {{"-v", "a", "b"}, Action::UsageError, "unknown option -v"},
      {{}, Action::UsageError, "expected BOOK and OUTDIR"},
      {{"book.txt"}, Action::UsageError, "expected BOOK and OUTDIR"},
      {{"--frobnicate", "a", "b"}, Action::UsageError, "unknown option --frobnicate"},
      {{"-x", "a", "b"}, Action::UsageError, "unknown option -x"},
      {{"--from", "latin1", "a", "b"},
       Action::UsageError,
       "unknown encoding latin1 (cp1251, cp866, koi8-r, koi8-u, iso-8859-5, maccyrillic, utf-8, utf-16 or auto)"},
      {{"a", "b", "--from"}, Action::UsageError, "--from needs an encoding"},
      {{"--page-length", "63", "a", "b"},
       Action::UsageError,
       "--page-length takes a whole number from 64 to 1048576, not 63"},
      {{"--page-length=1048577", "a", "b"},
       Action::UsageError,
       "--page-length takes a whole number from 64 to 1048576, not 1048577"},
      {{"--page-length=", "a", "b"}, Action::UsageError, "--page-length takes a whole number from 64 to 1048576, not "},
      {{"--page-length", "+100", "a", "b"},
       Action::UsageError,
       "--page-length takes a whole number from 64 to 1048576, not +100"},
      {{"--page-length", "99x", "a", "b"},
       Action::UsageError,
       "--page-length takes a whole number from 64 to 1048576, not 99x"},
      {{"--page-lengthy=100", "a", "b"}, Action::UsageError, "unknown option --page-lengthy=100"},
      {{"a", "b", "--page-length"}, Action::UsageError, "--page-length needs a number"},
      {{"--format", "html", "a", "b"}, Action::UsageError, "unknown format html (wml, xhtml or epub)"},
      {{"--format=", "a", "b"}, Action::UsageError, "unknown format  (wml, xhtml or epub)"},
      {{"a", "b", "--format"}, Action::UsageError, "--format needs wml, xhtml or epub"},
      {{"--break=sentences", "a", "b"}, Action::UsageError, "unknown break rule sentences (exact or words)"},
      {{"--break", "word", "a", "b"}, Action::UsageError, "unknown break rule word (exact or words)"},
      {{"a", "b", "--break"}, Action::UsageError, "--break needs exact or words"},
      {{"--breaks=words", "a", "b"}, Action::UsageError, "unknown option --breaks=words"},
      {{"--lang", "ru_RU", "a", "b"},
       Action::UsageError,
       "--lang takes a language tag of letters, digits and hyphens such as ru or en-GB, not ru_RU"},
      {{"--lang=", "a", "b"},
       Action::UsageError,
       "--lang takes a language tag of letters, digits and hyphens such as ru or en-GB, not "},
      {{"--lang", "a-b-c-d-e-f-g-h-i-j-k-l-m-n-o-p-q-r-s", "a", "b"},
       Action::UsageError,
       "--lang takes a language tag of letters, digits and hyphens such as ru or en-GB, not "
       "a-b-c-d-e-f-g-h-i-j-k-l-m-n-o-p-q-r-s"},
      {{"a", "b", "--lang"}, Action::UsageError, "--lang needs a language tag"},
      {{"--wml-lines", "--format", "xhtml", "a", "b"},
       Action::UsageError,
       "--wml-lines makes WML pages; it cannot go with --format xhtml"},
      {{"--format=xhtml", "a", "b", "--wml-lines"},
       Action::UsageError,
       "--wml-lines makes WML pages; it cannot go with --format xhtml"},
      {{"--format", "epub", "--wml-lines", "a", "b"},
       Action::UsageError,
       "--wml-lines makes WML pages; it cannot go with --format epub"},
      {{"--page-length", "1024", "--format=epub", "a", "b"},
       Action::UsageError,
       "--page-length cuts pages, and an EPUB is cut by its chapters; it cannot go with --format epub"},
      {{"--format", "epub", "a", "b", "--break", "words"},
       Action::UsageError,
       "--break cuts pages, and an EPUB is cut by its chapters; it cannot go with --format epub"},
      {{"--clean", "--format", "epub", "a", "b"},
       Action::UsageError,
       "--clean removes pages of an earlier book; it cannot go with --format epub"},
      {{"--format", "EPUB", "--lang", "uk", "a", "b", "c"}, Action::Convert, ""},
      {{"--wml-lines=yes", "a", "b"}, Action::UsageError, "unknown option --wml-lines=yes"},
      {{"a", "b"}, Action::Convert, ""},
      {{"-", "b"}, Action::Convert, ""},
      {{"a", "-", "b"}, Action::Convert, ""},
      {{"-", "a", "-", "b"}, Action::UsageError, "standard input (-) can be read only once"},
  };
  // The rows have no names, so the printed arguments tell which one failed. EXPECT lets the
  // remaining rows run after a failure.
  for (const auto& c : cases) {
    const Command command = ParseCommandLine(c.args);
    EXPECT_EQ(command.action, c.action) << testing::PrintToString(c.args);
    EXPECT_EQ(command.error, c.error) << testing::PrintToString(c.args);
  }
}

// Options may stand before, between and after the operands. The last operand is the output folder
// and those before it are the books, in the order given.
TEST(CommandLineRules, OptionsAnywhereAndOperandsInOrder) {
  // After "--" nothing is read as an option, so "--help" here becomes the third book instead of
  // asking for help, and "out", as the last operand, becomes the folder. Both ways of giving a
  // value, "--from=UTF8" and "--page-length 1024", are mixed on purpose, as are capitals in the
  // values.
  const Command command =
      ParseCommandLine({"one.txt", "--from=UTF8", "--format=XHTML", "two.txt", "--page-length", "1024", "--break",
                        "words", "--lang", "uk", "--paragraphs", "Wrapped", "--clean", "--", "--help", "out"});
  // A usage error would leave the options below without meaning, so the test stops here.
  ASSERT_EQ(command.action, Action::Convert);
  EXPECT_EQ(command.options.language, "uk");
  EXPECT_EQ(command.options.from.encoding, Encoding::UTF8);
  EXPECT_EQ(command.options.pageLength, 1024u);
  // Formats are compared by address: XhtmlFormat and its fellows must return a reference to the
  // same object at each call, or these checks would fail for equal formats.
  EXPECT_EQ(command.options.format, &XhtmlFormat());
  EXPECT_EQ(command.options.breakRule, BreakRule::Words);
  EXPECT_EQ(command.options.paragraphs, ParagraphChoice::Wrapped);
  EXPECT_TRUE(command.options.clean);
  EXPECT_EQ(command.options.books, (Args{"one.txt", "two.txt", "--help"}));
  EXPECT_EQ(command.options.outdir, "out");

  const Command defaults = ParseCommandLine({"book.txt", "out"});
  // No value stands for "auto", both when --from is absent and when "auto" is written out.
  EXPECT_FALSE(defaults.options.from.encoding.has_value()) << "auto";
  EXPECT_EQ(defaults.options.pageLength, PageLength);
  EXPECT_EQ(defaults.options.format, &WmlFormat());
  EXPECT_EQ(defaults.options.breakRule, BreakRule::Exact);
  EXPECT_FALSE(defaults.options.clean);
  EXPECT_EQ(defaults.options.language, "") << "told from each book";
  EXPECT_EQ(defaults.options.paragraphs, ParagraphChoice::Auto);
  EXPECT_EQ(ParseCommandLine({"--paragraphs=lines", "a", "b"}).options.paragraphs, ParagraphChoice::Lines);
  EXPECT_EQ(ParseCommandLine({"--lang=sr-Latn-RS", "a", "b"}).options.language, "sr-Latn-RS");
  const Command later =
      ParseCommandLine({"--format", "xhtml", "--break=words", "--format=wml", "--break=Exact", "a", "b"});
  EXPECT_EQ(later.options.format, &WmlFormat()) << "the last one counts";
  EXPECT_EQ(later.options.breakRule, BreakRule::Exact);
  EXPECT_EQ(ParseCommandLine({"a", "--wml-lines", "b"}).options.format, &WmlLinesFormat());
  // The clash of --wml-lines with a format is judged on the last --format, not as each one is
  // read: xhtml comes first here, but wml replaces it, so the line is accepted. --wml-lines still
  // holds although a plain wml follows it.
  EXPECT_EQ(ParseCommandLine({"--format=xhtml", "--wml-lines", "--format=wml", "a", "b"}).options.format,
            &WmlLinesFormat());
  EXPECT_FALSE(ParseCommandLine({"--from", "auto", "a", "b"}).options.from.encoding.has_value());
  EXPECT_EQ(ParseCommandLine({"--from", "cp1251", "a", "b"}).options.from.encoding, Encoding::Windows1251);
}

// The default break rule hangs on the format, so it can be settled only once the last --format is
// known: xhtml followed by wml gives Exact, not Words. A --break that was given must survive this,
// even when it stands before the --format.
TEST(CommandLineRules, XhtmlPagesEndBetweenWordsUnlessToldAndWmlPagesAtTheLength) {
  const struct {
    Args args;
    BreakRule rule;
  } cases[] = {
      {{"--format=xhtml", "a", "b"}, BreakRule::Words},
      {{"--format=xhtml", "--break=exact", "a", "b"}, BreakRule::Exact},
      {{"--break=exact", "--format=xhtml", "a", "b"}, BreakRule::Exact},
      {{"--format=xhtml", "--format=wml", "a", "b"}, BreakRule::Exact},
      {{"--wml-lines", "a", "b"}, BreakRule::Exact},
      {{"--break=words", "a", "b"}, BreakRule::Words},
  };
  for (const auto& c : cases) {
    const Command command = ParseCommandLine(c.args);
    ASSERT_EQ(command.action, Action::Convert) << command.error;
    EXPECT_EQ(command.options.breakRule, c.rule) << testing::PrintToString(c.args);
  }
}

TEST(CommandLineRules, EncodingNamesAndPageLengths) {
  const struct {
    std::string_view name;
    // Empty for "auto", which is a name that is taken but fixes no encoding.
    std::optional<Encoding> encoding;
  } names[] = {{"cp1251", Encoding::Windows1251},
               {"Windows-1251", Encoding::Windows1251},
               {"CP866", Encoding::CP866},
               {"ibm866", Encoding::CP866},
               {"KOI8-R", Encoding::KOI8R},
               {"koi8r", Encoding::KOI8R},
               {"koi8-u", Encoding::KOI8U},
               {"KOI8U", Encoding::KOI8U},
               {"ISO-8859-5", Encoding::ISO88595},
               {"iso8859-5", Encoding::ISO88595},
               {"MacCyrillic", Encoding::MacCyrillic},
               {"x-mac-cyrillic", Encoding::MacCyrillic},
               {"utf-8", Encoding::UTF8},
               {"Utf8", Encoding::UTF8},
               {"UTF-16", Encoding::UTF16},
               {"utf16", Encoding::UTF16},
               {"auto", std::nullopt},
               {"AUTO", std::nullopt}};
  for (const auto& c : names) {
    // Two layers of optional: the outer one is empty for an unknown name, the inner one for
    // "auto". The outer one has to be checked first, since the next line reads through it.
    const auto choice = ParseEncoding(c.name);
    ASSERT_TRUE(choice) << c.name;
    EXPECT_EQ(choice->encoding, c.encoding) << c.name;
  }
  // Mostly near misses, such as "koi8-ru", "utf-16le" and "mac", which would pass if a name were
  // matched only by its beginning.
  for (const std::string_view bad : {"", "latin1", "utf-16le", "utf-32", "koi8-ru", "iso-8859-1", "mac", "cp1252"})
    EXPECT_FALSE(ParseEncoding(bad)) << bad;

  // Both bounds belong to the range, so 64 and 1048576 pass while 63 and 1048577 don't. The whole
  // text must be digits: signs, blanks and exponents are refused, and so is 18446744073709551616,
  // which is 2 to the 64th and one too many for 64 bits.
  EXPECT_EQ(ParsePageLength("64"), 64u);
  EXPECT_EQ(ParsePageLength("1048576"), 1048576u);
  for (const std::string_view bad : {"63", "1048577", "", "-64", "1e3", " 100", "100 ", "18446744073709551616"})
    EXPECT_FALSE(ParsePageLength(bad)) << bad;
}

TEST(CommandLineRules, TheHelpNamesEveryOptionAndEncodingNameInEightyColumns) {
  // The heads of the help's items: what an indented line holds before its help.
  const std::string help = UsageText();
  std::vector<std::string> heads;
  // Goes through the help line by line. The text must end with a newline, as it is the step past
  // the last one that brings start to help.size() and ends the loop.
  for (std::size_t start = 0; start < help.size();) {
    const std::size_t end = help.find('\n', start);
    const std::string line = help.substr(start, end - start);
    EXPECT_LE(line.size(), 80u) << line;
    if (line.starts_with("  ")) {
      // An item is indented by exactly two spaces, and a third one marks a line that carries on
      // the help above. The head runs to the next pair of spaces; without one, the count is still
      // huge and the rest of the line is taken.
      if (line[2] != ' ') heads.push_back(line.substr(2, line.find("  ", 2) - 2));
    }
    start = end + 1;
  }
  const auto listed = [&](const std::string& head) {
    return std::find(heads.begin(), heads.end(), head) != heads.end();
  };
  for (const std::string head :
       {"--from ENCODING", "--format FORMAT", "--page-length N", "--break RULE", "--wml-lines", "--clean", "-h, --help",
        "-V, --version", "auto", "cp1251, windows-1251", "cp866, ibm866", "koi8-r, koi8r", "koi8-u, koi8u",
        "iso-8859-5, iso8859-5", "maccyrillic, x-mac-cyrillic", "utf-8, utf8", "utf-16, utf16"}) {
    EXPECT_TRUE(listed(head)) << head << " in " << testing::PrintToString(heads);
    // Heads without a leading hyphen are lists of encoding names.
    if (head[0] != '-')
      for (std::size_t at = 0; at < head.size();) {  // each name that the help lists is taken
        // The last name has no comma after it, so min puts its end at the end of the head. In
        // "cp866, ibm866", 13 characters long, the comma is at 5 and the next name starts at 7;
        // then comma is 13, at becomes 15 and the loop ends.
        const std::size_t comma = std::min(head.find(", ", at), head.size());
        EXPECT_TRUE(ParseEncoding(head.substr(at, comma - at))) << head;
        at = comma + 2;
      }
  }
  // Every encoding of the table, by both its names; and what auto says it chooses among,
  // the code pages that it weighs, in the table's order.
  std::string autoHelp = help.substr(help.find("\n  auto "));
  // Line breaks become spaces first and runs of spaces then shrink to one, so the phrases sought
  // below are found even where the help wraps in the middle of them.
  std::replace(autoHelp.begin(), autoHelp.end(), '\n', ' ');
  autoHelp.erase(std::unique(autoHelp.begin(), autoHelp.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                 autoHelp.end());
  // 9 is the length of " chooses ", so this is where the list of names begins.
  const std::size_t chooses = autoHelp.find(" chooses ") + 9;
  std::string chosen = autoHelp.substr(chooses, autoHelp.find(", without regard") - chooses);
  // Turns "a, b or c" into "a, b, c", the form in which weighed is built. The help must have no
  // comma before its "or", since "b, or c" would come out as "b,, c".
  chosen.replace(chosen.rfind(" or "), 4, ", ");
  std::string weighed;
  for (const Encoding encoding : AllEncodings()) {
    const EncodingRow& row = encoding.Row();
    EXPECT_TRUE(listed(std::string(row.fromName) + ", " + std::string(row.otherName))) << row.name;
    for (const std::string_view name : {row.fromName, row.otherName}) {
      const auto choice = ParseEncoding(name);
      ASSERT_TRUE(choice) << name;
      EXPECT_EQ(choice->encoding, encoding) << name;
    }
    if (row.weighed) weighed += (weighed.empty() ? "" : ", ") + std::string(row.fromName);
  }
  // Comparing the joined names checks the order as well as the set: a code page added to the table
  // as weighed, or moved within it, needs the same change in the help for auto.
  EXPECT_EQ(chosen, weighed);
}

// RunOptionsOf must carry over what was asked for and also set what the command line fixes by
// itself.
TEST(CommandLineRules, TheRunTakesTheOptionsByTheCommandLinesRules) {
  const Options options =
      ParseCommandLine({"--from=utf8", "--format=xhtml", "--page-length=100", "--clean", "a", "b"}).options;
  const RunOptions run = RunOptionsOf(options);
  EXPECT_EQ(run.encoding, Encoding::UTF8);
  EXPECT_EQ(run.format, &XhtmlFormat());
  EXPECT_EQ(run.pageLength, 100u);
  EXPECT_TRUE(run.clean);
  // No argument above names this setting or the three after it; they are the command line's own
  // choices.
  EXPECT_TRUE(run.tellEarlierPages);
  EXPECT_TRUE(run.dashIsStandardInput);
  EXPECT_FALSE(run.trimFolder) << "OUTDIR as given";
  EXPECT_TRUE(run.makeFolderForEmptyBook);
  // The missing encoding has to stay missing on its way into the run, not turn into some default.
  EXPECT_FALSE(RunOptionsOf(ParseCommandLine({"a", "b"}).options).encoding.has_value()) << "auto";
}

}  // namespace
}  // namespace folian::cli
