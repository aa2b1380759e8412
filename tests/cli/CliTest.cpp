/*
 * Runs the built converter as a separate process and checks its exit code, its two output streams
 * and the pages it leaves on disk. A test writes its books as exact bytes into a temporary folder,
 * calls Convert with the command line's arguments, then reads the result and the written files.
 * Convert goes through the shell and catches the streams in two files of that folder, which the
 * next call overwrites. Expected messages are mostly compared whole, so a changed wording or an
 * extra line fails a test.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ConversionRun.h"
#include "RecordingHost.h"
#include "TestFiles.h"

namespace folian {
namespace {

using test::TempDir;

// How one run ended. The code is the exit status, or -1 when the status from std::system is not
// that of a normal exit.
struct Result {
  int code;
  std::string out, err;
};

// Makes one shell word of any argument. Within single quotes the shell leaves spaces, & and $
// alone; a single quote itself has to close the word, stand escaped and open it again, so it's
// becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Result Convert(const TempDir& dir, const std::vector<std::string>& args) {
  // A build for another processor is started by its emulator.
  const std::string emulator = FOLIAN_EMULATOR;
  // The emulator is quoted as one word, so it can be a path with spaces but cannot carry options
  // of its own.
  std::string command = (emulator.empty() ? "" : Quote(emulator) + " ") + Quote(FOLIAN_CONVERT);
  for (const std::string& arg : args) command += " " + Quote(arg);
  // With stderr going to a file the program sees no terminal there, and with /dev/null as input it
  // cannot wait for someone to type. The names stdout and stderr in the folder are taken by this,
  // so a test's book must not use them.
  command += " >" + Quote(dir / "stdout") + " 2>" + Quote(dir / "stderr") + " </dev/null";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadBytes(dir / "stdout"),
          test::ReadBytes(dir / "stderr")};
}

// The search goes on one character after each find, so overlapping finds count too: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(CommandLine, WritesTheSamePagesAsTheRun) {
  TempDir dir;
  std::string book;
  // The text grows to at least 30000 bytes, enough for several pages at the default length, and
  // each line holds characters that need care in a page: &, <, $ and some beyond ASCII.
  for (int i = 0; book.size() < 30000; ++i)
    book += "\xD1\xF2\xF0\xEE\xEA\xE0 " + std::to_string(i) + " \xAB&<$\xBB\x95\n";  // «Строка N &<$»•
  test::WriteBytes(dir / "book.txt", book);

  const Result result = Convert(dir, {dir / "book.txt", dir / "cli out"});
  EXPECT_EQ(result.code, 0) << result.err;
  // The / that joins a name to the folder binds tighter than +, so the path is built first and the
  // message is put together around it. The expected texts below rely on this too.
  EXPECT_EQ(result.out, "Конвертация завершена\n4 pages written to " + dir / "cli out" + "\n");
  EXPECT_EQ(result.err, "folian-convert: reading " + dir / "book.txt" + " as Windows-1251\n")
      << "no progress line when stderr is not a terminal";

  test::RecordingHost host(dir / "book.txt", dir / "run out");  // the same run, driven as the window drives it
  ASSERT_EQ(RunConversion(host), 4);
  const std::vector<std::string> pages = test::List(dir / "run out");
  // The names must agree before the contents are compared, since the loop goes by one run's list
  // and would not notice an extra page in the other.
  ASSERT_EQ(test::List(dir / "cli out"), pages);
  for (const std::string& page : pages)
    EXPECT_EQ(test::ReadBytes(dir / "cli out/" + page), test::ReadBytes(dir / "run out/" + page)) << page;
}

TEST(CommandLine, ExitCodesAndMessages) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", "text");
  // An ordinary file, so that "file/out" cannot be made as a folder below it.
  test::WriteBytes(dir / "file", "");
  const std::string tryHelp = "Try 'folian-convert --help' for more information.\n";
  const std::string reading = "folian-convert: reading " + dir / "book.txt" + " as Windows-1251\n";
  const std::string readingLines =
      reading + "folian-convert: " + dir / "book.txt" + " has lines that stand as they are\n";
  // Code 2 is for a command line that makes no sense, and code 1 for a run that failed. The order
  // of the work shows in the messages: a missing book fails before the reading line, a bad output
  // folder after it, and a wrong option before a or b is looked for.
  struct {
    std::vector<std::string> args;
    int code;
    std::string err;  // the start of what stderr says
  } cases[] = {
      {{}, 2, "folian-convert: expected BOOK and OUTDIR\n" + tryHelp},
      {{"--page-length", "63", "a", "b"},
       2,
       "folian-convert: --page-length takes a whole number from 64 to 1048576, not 63\n" + tryHelp},
      {{"--frob", "a", "b"}, 2, "folian-convert: unknown option --frob\n" + tryHelp},
      {{"a", "b", "--from"}, 2, "folian-convert: --from needs an encoding\n" + tryHelp},
      {{dir / "missing.txt", dir / "out"},
       1,
       "folian-convert: Cannot open file " + dir / "missing.txt" + ": No such file or directory\n"},
      {{dir / "book.txt", "  "}, 1, reading + "folian-convert: Unable to create directory\n"},
      {{dir / "book.txt", dir / "file/out"},
       1,
       reading + "folian-convert: Cannot create file " + dir / "file/out" + "/text0.wml: cannot make the folder " +
           dir / "file" + ": Not a directory\n"},
      {{"--format", "xhtml", dir / "missing.txt", dir / "out"},
       1,
       "folian-convert: Cannot open file " + dir / "missing.txt" + ": No such file or directory\n"},
      {{"--format", "xhtml", dir / "book.txt", "  "}, 1, readingLines + "folian-convert: Unable to create directory\n"},
      {{"--format", "xhtml", dir / "book.txt", dir / "file/out"},
       1,
       readingLines + "folian-convert: Cannot create file " + dir / "file/out" +
           "/text0.html: cannot make the folder " + dir / "file" + ": Not a directory\n"},
      {{"--format", "xhtml", "--wml-lines", dir / "book.txt", dir / "out"},
       2,
       "folian-convert: --wml-lines makes WML pages; it cannot go with --format xhtml\n" + tryHelp},
  };
  for (const auto& c : cases) {
    const Result result = Convert(dir, c.args);
    EXPECT_EQ(result.code, c.code) << result.err;
    // Only the start is compared for a failed run; for a wrong command line the check below also
    // rules out anything more after it.
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
    if (c.code == 2) {
      EXPECT_EQ(result.err, c.err) << "one line and where to look, not the whole help";
    }
    EXPECT_EQ(result.out, "") << "nothing on stdout after a failure";
  }
  // Two of the cases name this folder, with a missing book and with options that exclude each
  // other, and neither may leave it behind.
  EXPECT_FALSE(test::Exists(dir / "out"));
}

TEST(CommandLine, WmlLinesPagesKeepTheLinesAndNameTheBook) {
  TempDir dir;
  std::string book;
  // Ten lines of 14 characters and two of 15, line ends included, make 170 characters, which at 64
  // a page fill two pages and part of a third.
  for (int i = 0; i < 12; ++i) book += "\xD1\xF2\xF0\xEE\xEA\xE0 " + std::to_string(i) + " & $\r\n";  // Строка N & $
  test::WriteBytes(dir / "Война & мир.txt", book);
  const Result plain = Convert(dir, {"--page-length", "64", dir / "Война & мир.txt", dir / "plain"});
  const Result lines = Convert(dir, {"--page-length", "64", "--wml-lines", dir / "Война & мир.txt", dir / "lines"});
  ASSERT_EQ(lines.code, 0) << lines.err;
  EXPECT_EQ(lines.out, "Конвертация завершена\n3 pages written to " + dir / "lines" + "\n");
  EXPECT_EQ(plain.out, "Конвертация завершена\n3 pages written to " + dir / "plain" + "\n") << "pages as long";
  const std::vector<std::string> pages = test::List(dir / "lines");
  ASSERT_EQ(pages, (std::vector<std::string>{"text0.wml", "text1.wml", "text2.wml"}));
  for (int n = 0; n < 3; ++n) {
    const std::string page = test::ReadBytes(dir / "lines/text" + std::to_string(n) + ".wml");
    // The book's name from its file name, in KOI8-R.
    const std::string title = "title=\"\xF7\xCF\xCA\xCE\xC1 &amp; \xCD\xC9\xD2 " + std::to_string(n + 1) + "/3\"";
    // The title is the file name without its extension, with the & escaped as markup demands,
    // followed by the page's number counted from 1, while the files count from 0.
    EXPECT_NE(page.find(title), std::string::npos) << page;
    // The links follow the page's place: the first page has no way back and the last no way on.
    EXPECT_EQ(page.find("Previous") != std::string::npos, n > 0) << page;
    EXPECT_EQ(page.find(">Next<") != std::string::npos, n < 2) << page;
  }
  // In WML a dollar sign starts a variable, so a literal one has to be doubled, as $$; the &
  // becomes an entity.
  EXPECT_NE(test::ReadBytes(dir / "lines/text0.wml").find("<p>\xF3\xD4\xD2\xCF\xCB\xC1 0 &amp; $$<br/>\r\n"),
            std::string::npos);
}

TEST(CommandLine, HelpAndVersion) {
  TempDir dir;
  for (const char* option : {"--help", "-h"}) {
    const Result help = Convert(dir, {option});
    EXPECT_EQ(help.code, 0);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with the usage line and leaves the rest of the help free to change.
    EXPECT_EQ(help.out.rfind("Usage: folian-convert [OPTION]... BOOK OUTDIR\n", 0), 0u) << option;
    EXPECT_EQ(help.err, "");
  }
  for (const char* option : {"--version", "-V"}) {
    const Result version = Convert(dir, {option});
    EXPECT_EQ(version.code, 0);
    // Only the major version is fixed here, so a new minor version does not break the test.
    EXPECT_EQ(version.out.rfind("folian-convert 1.", 0), 0u) << option;
    EXPECT_EQ(version.err, "");
  }
  // Taken as an option, --help would give code 0 and the usage text. Taken as a name, it is a book
  // that doesn't exist, hence code 1.
  const Result dashes = Convert(dir, {"--", "--help", dir / "out"});
  EXPECT_EQ(dashes.code, 1) << "after -- every argument is a name";
  EXPECT_EQ(dashes.err, "folian-convert: Cannot open file --help: No such file or directory\n");
}

// "Ёлка, ёж!" in each encoding, as an independent converter gives it.
const struct {
  // The name for --from. The last entry spells it in capitals without the hyphen, which must mean
  // the same as utf-8.
  const char* from;
  // The last entry starts with the byte order mark EF BB BF, which must not reach the page. Other
  // tests pick entries by index, so a new one belongs at the end.
  std::string bytes;
} kSameText[] = {
    {"cp1251", "\xA8\xEB\xEA\xE0, \xB8\xE6!"},
    {"cp866", "\xF0\xAB\xAA\xA0, \xF1\xA6!"},
    {"koi8-r", "\xB3\xCC\xCB\xC1, \xA3\xD6!"},
    {"utf-8", "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0, \xD1\x91\xD0\xB6!"},
    {"UTF8", "\xEF\xBB\xBF\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0, \xD1\x91\xD0\xB6!"},
};

TEST(CommandLine, EachEncodingGivesThePagesOfTheSameText) {
  TempDir dir;
  test::WriteBytes(dir / "win.txt", kSameText[0].bytes);
  ASSERT_EQ(Convert(dir, {dir / "win.txt", dir / "default"}).code, 0);
  const std::string page = test::ReadBytes(dir / "default/text0.wml");
  // This page is the yardstick for the loop below. It is in KOI8-R whatever the book's encoding
  // was, so books with the same text must give the same bytes.
  EXPECT_NE(page.find("<p>\xB3\xCC\xCB\xC1, \xA3\xD6!\r\n<br/>"), std::string::npos) << "KOI8-R in the page";

  for (const auto& book : kSameText) {
    const std::string name = std::string(book.from);
    test::WriteBytes(dir / (name + ".txt"), book.bytes);
    const Result result = Convert(dir, {"--from", book.from, dir / (name + ".txt"), dir / name});
    EXPECT_EQ(result.code, 0) << result.err;
    // The reading line tells what the program chose, so it is absent when the encoding was named.
    EXPECT_EQ(result.err, "");
    // The books differ in file name as well, so equal pages also show that a plain WML page
    // doesn't depend on the name.
    EXPECT_EQ(test::ReadBytes(dir / (name + "/text0.wml")), page) << name;
  }
}

TEST(CommandLine, AutoSaysWhatItChoseAndWhereItGuessed) {
  TempDir dir;
  const std::string tooFew = " (a guess: too few Russian letters to tell)";
  // "Съешь же ещё этих мягких французских булок, да выпей чаю." in KOI8-R and CP866, twice.
  const std::string koi =
      "\xF3\xDF\xC5\xDB\xD8 \xD6\xC5 \xC5\xDD\xA3 \xDC\xD4\xC9\xC8 \xCD\xD1\xC7\xCB\xC9\xC8 "
      "\xC6\xD2\xC1\xCE\xC3\xD5\xDA\xD3\xCB\xC9\xC8 \xC2\xD5\xCC\xCF\xCB, \xC4\xC1 "
      "\xD7\xD9\xD0\xC5\xCA \xDE\xC1\xC0.\n";
  const std::string dos =
      "\x91\xEA\xA5\xE8\xEC \xA6\xA5 \xA5\xE9\xF1 \xED\xE2\xA8\xE5 \xAC\xEF\xA3\xAA\xA8\xE5 "
      "\xE4\xE0\xA0\xAD\xE6\xE3\xA7\xE1\xAA\xA8\xE5 \xA1\xE3\xAB\xAE\xAA, \xA4\xA0 "
      "\xA2\xEB\xAF\xA5\xA9 \xE7\xA0\xEE.\n";
  // The short text has six Russian letters, too few to decide by: its CP866 bytes are taken for
  // Windows-1251 too, and the message admits a guess. Pure ASCII has nothing to guess about, so
  // there the remark is missing. The long sentence, twice over, is enough to tell KOI8-R and CP866
  // by.
  struct {
    std::string bytes;
    std::string chosen;
  } cases[] = {
      {kSameText[0].bytes, "Windows-1251" + tooFew},
      {kSameText[1].bytes, "Windows-1251" + tooFew},
      {kSameText[3].bytes, "UTF-8"},
      {kSameText[4].bytes, "UTF-8"},
      {"ASCII only", "Windows-1251"},
      {koi + koi, "KOI8-R"},
      {dos + dos, "CP866"},
  };
  for (const auto& c : cases) {
    test::WriteBytes(dir / "book.txt", c.bytes);
    // No --from at all must act just as auto does, down to the message.
    for (const std::vector<std::string>& from : {std::vector<std::string>{"--from=auto"}, std::vector<std::string>{}}) {
      std::vector<std::string> args = from;
      args.insert(args.end(), {dir / "book.txt", dir / "out"});
      const Result result = Convert(dir, args);
      EXPECT_EQ(result.code, 0);
      EXPECT_EQ(result.err, "folian-convert: reading " + dir / "book.txt" + " as " + c.chosen + "\n");
    }
  }
}

TEST(CommandLine, UTF16IsReadByItsMarkOrByNameAndRefusedByAutoWithoutTheMark) {
  TempDir dir;
  using namespace std::string_literals;
  // "Ёлка, ёж!" in UTF-16, little-endian, without a byte order mark.
  const std::string utf16 = "\x01\x04\x3B\x04\x3A\x04\x30\x04\x2C\x00\x20\x00\x51\x04\x36\x04\x21\x00"s;
  for (const std::string format : {"wml", "xhtml"}) {
    // Each book is book.txt in a folder of its own, so that the XHTML pages' titles agree.
    const std::string utf8 = dir / (format + "-utf-8");
    test::MakeFolder(utf8);
    test::WriteBytes(utf8 + "/book.txt", kSameText[3].bytes);
    ASSERT_EQ(Convert(dir, {"--format", format, "--from", "utf-8", utf8 + "/book.txt", utf8 + "/out"}).code, 0);
    const std::vector<std::string> files = test::List(utf8 + "/out");
    // The first book is recognised by its mark FF FE, and the second has no mark but is named as
    // utf-16 and then read as little-endian. Both must match the UTF-8 book's files byte for byte.
    const struct {
      std::string bytes;
      const char* from;
    } books[] = {{"\xFF\xFE" + utf16, "auto"}, {utf16, "utf-16"}};
    for (const auto& book : books) {
      const std::string folder = dir / (format + "-" + book.from);
      test::MakeFolder(folder);
      test::WriteBytes(folder + "/book.txt", book.bytes);
      const Result result =
          Convert(dir, {"--format", format, "--from", book.from, folder + "/book.txt", folder + "/out"});
      EXPECT_EQ(result.code, 0) << result.err;
      ASSERT_EQ(test::List(folder + "/out"), files) << format << " " << book.from;
      for (const std::string& file : files)
        EXPECT_EQ(test::ReadBytes(folder + "/out/" + file), test::ReadBytes(utf8 + "/out/" + file)) << file;
    }
  }

  // The same 18 bytes twice, without a mark. Auto recognises the look of UTF-16 but won't read it
  // on its own: it fails, names the option that does, and makes no folder.
  test::WriteBytes(dir / "no-mark.txt", utf16 + utf16);
  const Result refused = Convert(dir, {"--from", "auto", dir / "no-mark.txt", dir / "refused"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("The book looks like UTF-16 without a byte order mark: --from utf-16 reads it\n"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(test::Exists(dir / "refused"));
}

TEST(CommandLine, MalformedTextFailsWithItsOffsetAndAHintWhereItMayBeWindows1251) {
  TempDir dir;
  // The letters take offsets 0 to 19999, the line feed 20000 and the whole character D0 96 the
  // next two, so the lone lead byte that ends the book stands at 20003.
  test::WriteBytes(dir / "book.txt", std::string(20000, 'a') + "\n\xD0\x96\xD0");
  // Mostly UTF-8, with one bad byte: by default too it is UTF-8, and fails where the byte is.
  std::string mostly;
  // A line is 15 bytes of text and a line feed, so 4000 is exactly the end of the 250th line. The
  // byte E9 goes in there, between two lines, and announces a three-byte character that the
  // following D0 cannot continue.
  for (int i = 0; i < 300; ++i) mostly += kSameText[3].bytes + "\n";
  test::WriteBytes(dir / "mostly.txt", mostly.insert(4000, "\xE9"));
  // "яю" and an odd number of bytes after: a Windows-1251 book that starts as UTF-16's
  // mark does; and UTF-16 whose mark says nothing of Windows-1251, cut short.
  test::WriteBytes(dir / "yayu.txt", "\xFF\xFE\xEA\xED\xE8\xE3\xE0");
  test::WriteBytes(dir / "utf16le.txt", std::string("\xFF\xFE\x30\x04\x31\x04\x32", 7));
  test::WriteBytes(dir / "utf16.txt", std::string("\xFE\xFF\x04\x30\x04", 5));
  const struct {
    std::string book;
    std::vector<std::string> from;
    // Left empty when --from names the encoding, because then no reading line is printed.
    std::string reading;  // the encoding the reading line names
    std::string err;      // before the hint
    bool hint;
  } cases[] = {
      {"book.txt", {"--from", "utf-8"}, "", "Malformed UTF-8 at byte offset 20003", true},
      {"mostly.txt", {}, "UTF-8", "Malformed UTF-8 at byte offset 4000", true},
      {"mostly.txt", {"--from", "auto"}, "UTF-8", "Malformed UTF-8 at byte offset 4000", true},
      {"yayu.txt", {"--from", "utf-16"}, "", "Malformed UTF-16 at byte offset 6", true},
      {"utf16le.txt", {}, "UTF-16", "Malformed UTF-16 at byte offset 6", true},
      {"utf16.txt", {}, "UTF-16", "Malformed UTF-16 at byte offset 4", false},
  };
  // The cases share one output folder name. This works because a malformed book must fail before
  // the folder is made, which the last check of each round confirms.
  for (const auto& c : cases)
    for (const char* format : {"wml", "xhtml"}) {
      std::vector<std::string> args = {"--format", format};
      args.insert(args.end(), c.from.begin(), c.from.end());
      args.insert(args.end(), {dir / c.book, dir / "out"});
      const Result result = Convert(dir, args);
      EXPECT_EQ(result.code, 1);
      const std::string book = dir / c.book;
      // The expected text is put together from the optional reading line, the error itself and the
      // optional hint, in the order in which they are printed.
      EXPECT_EQ(result.err,
                (c.reading.empty() ? "" : "folian-convert: reading " + book + " as " + c.reading + "\n") +
                    "folian-convert: " + book + ": " + c.err + "\n" +
                    (c.hint ? "folian-convert: if " + book + " is in Windows-1251, try --from cp1251\n" : ""))
          << c.book << ", " << format;
      EXPECT_EQ(result.out, "");
      EXPECT_FALSE(test::Exists(dir / "out"));
    }
}

TEST(CommandLine, XhtmlPagesTheirSummaryAndEarlierPages) {
  TempDir dir;
  std::string book;
  // Ten lines of 9 characters, ninety of 10 and a hundred of 11 make 2090 in all, so at 1000 a
  // page the book takes three pages.
  for (int i = 0; i < 200; ++i) book += "\xD1\xEB\xEE\xE2\xEE " + std::to_string(i) + "\r\n";  // Слово N
  test::WriteBytes(dir / "long.txt", book);
  test::WriteBytes(dir / "short.txt", book.substr(0, 900));
  const std::string out = dir / "out";
  test::MakeFolder(out);
  // A page of the other format, with a number above any written here. It must be neither counted
  // among the leftovers nor removed by --clean.
  test::WriteBytes(out + "/text9.wml", "a WML page of another run");

  const Result first = Convert(dir, {"--format=xhtml", "--page-length=1000", dir / "long.txt", out});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out,
            "Конвертация завершена\n3 pages written to " + out + "\nOpen " + out + "/index.html to read the book\n");
  EXPECT_EQ(first.err, "folian-convert: reading " + dir / "long.txt" + " as Windows-1251\nfolian-convert: " +
                           dir / "long.txt" + " has lines that stand as they are\n");
  EXPECT_EQ(test::List(out),
            (std::vector<std::string>{"index.html", "text0.html", "text1.html", "text2.html", "text9.wml"}));
  EXPECT_NE(test::ReadBytes(out + "/text0.html").find("<title>long 1/3</title>"), std::string::npos);
  EXPECT_NE(test::ReadBytes(out + "/text0.html").find("Слово 0<br/>\nСлово 1<br/>\n"), std::string::npos);

  // The shorter book goes into the same folder and overwrites only the first page and the index.
  // Pages 1 and 2 of the long book stay, and the program must say so on stderr without touching
  // them.
  const Result shorter =
      Convert(dir, {"--format", "xhtml", "--page-length", "1000", "--from", "cp1251", dir / "short.txt", out});
  EXPECT_EQ(shorter.code, 0) << shorter.err;
  EXPECT_EQ(shorter.out,
            "Конвертация завершена\n1 page written to " + out + "\nOpen " + out + "/index.html to read the book\n");
  EXPECT_EQ(shorter.err, "folian-convert: " + dir / "short.txt" +
                             " has lines that stand as they are\nfolian-convert: " + out +
                             " still holds 2 pages of an earlier book (text1.html to text2.html); "
                             "--clean removes them\n");

  // The same run again with --clean: now the two leftovers go, and the removal is reported on
  // stdout as part of the result, not on stderr as a warning.
  const Result clean = Convert(
      dir, {"--clean", "--format", "xhtml", "--page-length", "1000", "--from", "cp1251", dir / "short.txt", out});
  EXPECT_EQ(clean.code, 0) << clean.err;
  EXPECT_EQ(clean.out, "Конвертация завершена\n1 page written to " + out + "\nOpen " + out +
                           "/index.html to read the book\nRemoved 2 pages of an earlier book (text1.html to "
                           "text2.html) from " +
                           out + "\n");
  EXPECT_EQ(test::List(out), (std::vector<std::string>{"index.html", "text0.html", "text9.wml"}))
      << "the pages of the other format are not this run's";
}

TEST(CommandLine, XhtmlParagraphsAreToldFromTheBookOrAsAsked) {
  TempDir dir;
  const std::string wrapped = test::ReadBytes(FOLIAN_TEST_BOOKS "/russian-wrapped.txt");
  test::WriteBytes(dir / "wrapped.txt", wrapped);
  // Made so that the program must tell them apart: in one each long line is a whole paragraph, in
  // the other short lines stand in pairs with an empty line after each pair.
  std::string lines, verse;  // a paragraph a line; short lines that stand as they are
  for (int i = 0; i < 20; ++i) {
    lines += "Строка " + std::to_string(i) +
             " стоит в книге одна, и слов в ней столько, сколько надо, и ещё немного сверх того.\n";
    verse += "Строка " + std::to_string(i) + " стоит одна,\nи слов в ней мало.\n\n";
  }
  test::WriteBytes(dir / "lines.txt", lines);
  test::WriteBytes(dir / "verse.txt", verse);
  const std::string joined = "<p>Паром ходил через реку дважды в день, утром и перед закатом, и весь посёлок";
  const std::string kept = "Паром ходил через реку дважды в день, утром и перед закатом,<br/>\n";
  const std::string said = "folian-convert: ";
  // The first three cases let the program decide, once by auto in capitals, and expect a line
  // saying what it found. The others give the answer themselves, even against the book's look, and
  // expect silence.
  const struct {
    std::vector<std::string> args;  // before the book and the folder
    std::string book;
    std::string err;   // on stderr
    std::string page;  // in the first page
  } cases[] = {
      {{}, "wrapped.txt", said + dir / "wrapped.txt" + " has wrapped lines: joined into paragraphs\n", joined},
      {{"--paragraphs", "AUTO"},
       "lines.txt",
       said + dir / "lines.txt" + " has one paragraph a line\n",
       "<div class=\"text\">\n<p>Строка 0 стоит в книге одна, и слов в ней столько, сколько надо, и ещё "
       "немного сверх того.</p>\n<p>Строка 1"},
      {{},
       "verse.txt",
       said + dir / "verse.txt" + " has lines that stand as they are\n",
       "<p class=\"text\">Строка 0 стоит одна,<br/>\nи слов в ней мало.<br/>\n<br/>\nСтрока 1"},
      {{"--paragraphs", "lines"}, "wrapped.txt", "", kept},
      {{"--paragraphs=wrapped"}, "wrapped.txt", "", joined},
      {{"--paragraphs", "wrapped"},
       "lines.txt",
       "",
       "<p>Строка 0 стоит в книге одна, и слов в ней столько, сколько надо, и ещё немного сверх того. Строка 1 стоит"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--format", "xhtml", "--from", "utf-8"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(dir / c.book);
    // The cases write to one folder in turn. One that made fewer pages than the case before it
    // would add a line about an earlier book's pages to stderr and fail the exact comparison.
    args.push_back(dir / "out");
    const Result result = Convert(dir, args);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_NE(test::ReadBytes(dir / "out/text0.html").find(c.page), std::string::npos) << c.book;
  }
  // An unknown value is a mistake in the command line, so it gives code 2 and names the values
  // allowed.
  const Result wrong = Convert(dir, {"--paragraphs", "joined", dir / "wrapped.txt", dir / "out"});
  EXPECT_EQ(wrong.code, 2);
  EXPECT_EQ(wrong.err,
            "folian-convert: --paragraphs takes auto, lines or wrapped, not joined\nTry 'folian-convert --help' for "
            "more information.\n");
}

TEST(CommandLine, AnXhtmlBatchIndexesTheBooksThatConverted) {
  TempDir dir;
  test::WriteBytes(dir / "Война и мир.txt", "\xC2\xEE\xE9\xED\xE0");  // Война
  // Without its extension the name would be index.html, which the batch needs for its own list.
  // The folder therefore gets the suffix -2, while the link to it still shows the book's name.
  test::WriteBytes(dir / "index.html.txt", "a book whose folder would be the index");
  const std::string out = dir / "out";

  const Result result =
      Convert(dir, {"--format", "xhtml", dir / "Война и мир.txt", dir / "missing.txt", dir / "index.html.txt", out});
  // One missing book makes the whole run fail, though the other two are converted and listed. The
  // closing line about the finished conversion is then absent from stdout.
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, dir / "Война и мир.txt" + ": 1 page written to " + out + "/Война и мир\n" +
                            dir / "index.html.txt" + ": 1 page written to " + out + "/index.html-2\n" +
                            "2 books listed in " + out + "/index.html\n");
  EXPECT_EQ(result.err,
            "folian-convert: reading " + dir / "Война и мир.txt" +
                " as Windows-1251 (a guess: too few Russian letters to tell)\nfolian-convert: " +
                dir / "Война и мир.txt" + " has lines that stand as they are\nfolian-convert: " + dir / "missing.txt" +
                ": Cannot open file " + dir / "missing.txt" + ": No such file or directory\nfolian-convert: reading " +
                dir / "index.html.txt" + " as Windows-1251\nfolian-convert: " + dir / "index.html.txt" +
                " has lines that stand as they are\nfolian-convert: 1 of 3 books failed\n");
  EXPECT_EQ(test::List(out), (std::vector<std::string>{"index.html", "index.html-2", "Война и мир"}));
  const std::string index = test::ReadBytes(out + "/index.html");
  // In the address the UTF-8 bytes of the name are percent-encoded and spaces become %20, so the
  // first letter is %D0%92; the text of the link stays readable.
  EXPECT_NE(index.find("<a href=\"%D0%92%D0%BE%D0%B9%D0%BD%D0%B0%20%D0%B8%20%D0%BC%D0%B8%D1%80/index.html\">"
                       "Война и мир</a>"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("<a href=\"index.html-2/index.html\">index.html</a>"), std::string::npos) << index;
  // The list is in the first book's language and counts each book's pages; each book's
  // contents lead back to it, in the book's own language.
  EXPECT_NE(index.find("<title>Книги</title>"), std::string::npos) << index;
  EXPECT_EQ(Occurrences(index, "<span class=\"pages\">· 1 страница</span></li>"), 2u) << index;
  EXPECT_NE(test::ReadBytes(out + "/Война и мир/index.html").find("<a href=\"../index.html\">Книги</a>"),
            std::string::npos);
  EXPECT_NE(test::ReadBytes(out + "/index.html-2/index.html").find("<a href=\"../index.html\">Books</a>"),
            std::string::npos);

  // With a single book the pages go straight into the output folder, so its index is the book's
  // own contents and must have no link to a list above it.
  const Result good = Convert(dir, {"--format", "xhtml", dir / "index.html.txt", dir / "out2"});
  EXPECT_EQ(good.code, 0) << good.err;
  EXPECT_EQ(good.out, "Конвертация завершена\n1 page written to " + dir / "out2" + "\nOpen " + dir / "out2" +
                          "/index.html to read the book\n")
      << "one book has no batch index";
  EXPECT_EQ(test::ReadBytes(dir / "out2/index.html").find("../index.html"), std::string::npos);
  // Naming one book twice makes a batch of two. With no failure the run ends with code 0 and the
  // closing line.
  const Result batch =
      Convert(dir, {"--format", "xhtml", dir / "index.html.txt", dir / "index.html.txt", dir / "out3"});
  EXPECT_EQ(batch.code, 0) << batch.err;
  // The lines for the single books come first and are skipped; the comparison starts at the
  // summary. The text after the / holds both the end of the path and the closing line.
  EXPECT_EQ(batch.out.substr(batch.out.find("2 books")),
            "2 books listed in " + dir / "out3/index.html\nКонвертация завершена\n");
}

TEST(CommandLine, TheLanguageOfXhtmlPagesIsEachBooksOrTheOneGiven) {
  TempDir dir;
  test::WriteBytes(dir / "en.txt", "It was a bright cold day in April, and the clocks were striking thirteen.\r\n");
  test::WriteBytes(dir / "ru.txt", "\xC2\xEE\xE9\xED\xE0 \xE8 \xEC\xE8\xF0\r\n");  // Война и мир
  // Returns the value of the first lang attribute, so <html lang="en"> gives en. The space in
  // front keeps xml:lang from matching, and 7 is the length of the sought text up to and including
  // the opening quote.
  const auto language = [](const std::string& document) {
    const std::size_t at = document.find(" lang=\"") + 7;
    return document.substr(at, document.find('"', at) - at);
  };
  ASSERT_EQ(Convert(dir, {"--format", "xhtml", dir / "en.txt", dir / "ru.txt", dir / "told"}).code, 0);
  // The list of the batch follows the first book, here the English one, even though a Russian book
  // comes after it.
  EXPECT_EQ(language(test::ReadBytes(dir / "told/index.html")), "en");
  EXPECT_NE(test::ReadBytes(dir / "told/index.html").find("· 1 page<"), std::string::npos);
  EXPECT_EQ(language(test::ReadBytes(dir / "told/en/text0.html")), "en");
  EXPECT_EQ(language(test::ReadBytes(dir / "told/ru/text0.html")), "ru");
  EXPECT_NE(test::ReadBytes(dir / "told/ru/text0.html").find(">Оглавление</a>"), std::string::npos);

  // The option overrides what was told from the text, for the list, the contents and the pages
  // alike, and the words of the program's own follow it, as the Ukrainian page count shows.
  ASSERT_EQ(Convert(dir, {"--lang", "uk", "--format", "xhtml", dir / "en.txt", dir / "ru.txt", dir / "given"}).code, 0);
  for (const std::string file : {"index.html", "en/index.html", "en/text0.html", "ru/index.html", "ru/text0.html"})
    EXPECT_EQ(language(test::ReadBytes(dir / "given/" + file)), "uk") << file;
  EXPECT_NE(test::ReadBytes(dir / "given/index.html").find("· 1 сторінка<"), std::string::npos);

  // WML pages stay as they are, whatever the language.
  ASSERT_EQ(Convert(dir, {dir / "ru.txt", dir / "wml"}).code, 0);
  ASSERT_EQ(Convert(dir, {"--lang=en", dir / "ru.txt", dir / "wml-en"}).code, 0);
  EXPECT_EQ(test::ReadBytes(dir / "wml-en/text0.wml"), test::ReadBytes(dir / "wml/text0.wml"));
}

TEST(CommandLine, PageLengthAtItsLimits) {
  TempDir dir;
  // The line end added to the last line counts as two characters, CR and LF. At 127 a page the LF
  // alone is left for a second page, and at 128 everything fits on one. The lengths 64 and 1048576
  // are the smallest and largest the option takes.
  test::WriteBytes(dir / "book.txt", std::string(126, 'x'));  // 128 characters joined
  for (const auto& [length, pages] :
       {std::pair{"64", 2}, std::pair{"65", 2}, std::pair{"127", 2}, std::pair{"128", 1}, std::pair{"1048576", 1}}) {
    const std::string out = dir / (std::string("out") + length);
    const Result result = Convert(dir, {"--page-length", length, dir / "book.txt", out});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(test::List(out).size(), static_cast<std::size_t>(pages)) << length;
  }
  EXPECT_NE(test::ReadBytes(dir / "out127/text1.wml").find("<p>\n<br/>"), std::string::npos)
      << "the last page holds the LF of the line end";
}

TEST(CommandLine, FilesDatedPast2038AreLookedAtAsAnyOther) {
  // Dates that a 32-bit time cannot hold: the book, the folder and the page in its
  // way are still found and told apart, and a book among the pages is still kept.
  TempDir dir;
  const std::string book(3000, 'x');
  test::WriteBytes(dir / "book.txt", book);
  test::MakeFolder(dir / "out");
  test::WriteBytes(dir / "out/text0.wml", "an earlier page");
  test::MakeFolder(dir / "kept");
  test::WriteBytes(dir / "kept/text0.wml", book);
  const std::string later = "touch -d 2040-01-01T00:00:00 ";
  for (const char* name : {"book.txt", "out/text0.wml", "out", "kept/text0.wml", "kept"})
    ASSERT_EQ(std::system((later + Quote(dir / name)).c_str()), 0) << name;

  const Result converted = Convert(dir, {dir / "book.txt", dir / "out"});
  EXPECT_EQ(converted.code, 0) << converted.err;
  EXPECT_EQ(converted.out, "Конвертация завершена\n1 page written to " + dir / "out" + "\n");
  // Finding the whole book in the page shows that the earlier page was replaced despite its date.
  EXPECT_NE(test::ReadBytes(dir / "out/text0.wml").find("<p>" + book), std::string::npos);

  // The book is itself the text0.wml that the run would write, so going on would destroy it. The
  // run must refuse and leave its bytes as they were.
  const Result refused = Convert(dir, {dir / "kept/text0.wml", dir / "kept"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("is among the pages to be written to"), std::string::npos) << refused.err;
  EXPECT_EQ(test::ReadBytes(dir / "kept/text0.wml"), book);
}

TEST(CommandLine, ABatchGoesIntoSubfoldersAndSurvivesABadBook) {
  TempDir dir;
  test::WriteBytes(dir / "first.txt", "one");
  test::WriteBytes(dir / "a.b.txt", "two");
  // Dropping the extension leaves a single dot, which would mean the output folder itself, so the
  // pages go to a folder called book.
  test::WriteBytes(dir / "..txt", "three");
  test::WriteBytes(dir / "noext", "four");
  // Windows reserves CON as a device name in any case of letters, so the folder gets an underscore
  // after it.
  test::WriteBytes(dir / "Con.txt", "six");
  test::WriteBytes(dir / "bad.txt", "\xFF\xFE");  // not UTF-8
  ASSERT_EQ(std::system(("mkdir " + Quote(dir / "again")).c_str()), 0);
  // Has the same name as an earlier book from another folder; its pages go to first-2, so that
  // they don't overwrite those of the first.
  test::WriteBytes(dir / "again/first.txt", "five");
  const std::string out = dir / "out";

  const Result result =
      Convert(dir, {"--from", "utf-8", dir / "first.txt", dir / "a.b.txt", dir / "..txt", dir / "missing.txt",
                    dir / "bad.txt", dir / "noext", dir / "again/first.txt", dir / "Con.txt", out + "/"});
  // A failed book doesn't stop the ones after it, but it does decide the exit code. The slash
  // given at the end of the output folder must not appear doubled in the messages.
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, dir / "first.txt" + ": 1 page written to " + out + "/first\n" + dir / "a.b.txt" +
                            ": 1 page written to " + out + "/a.b\n" + dir / "..txt" + ": 1 page written to " + out +
                            "/book\n" + dir / "noext" + ": 1 page written to " + out + "/noext\n" +
                            dir / "again/first.txt" + ": 1 page written to " + out + "/first-2\n" + dir / "Con.txt" +
                            ": 1 page written to " + out + "/Con_\n");
  EXPECT_EQ(result.err, "folian-convert: " + dir / "missing.txt" + ": Cannot open file " + dir / "missing.txt" +
                            ": No such file or directory\nfolian-convert: " + dir / "bad.txt" +
                            ": Malformed UTF-8 at byte offset 0\n" + "folian-convert: 2 of 8 books failed\n");
  // Neither the missing book nor the malformed one may leave a folder.
  EXPECT_EQ(test::List(out), (std::vector<std::string>{"Con_", "a.b", "book", "first", "first-2", "noext"}));
  EXPECT_NE(test::ReadBytes(out + "/first-2/text0.wml").find("<p>five\r\n"), std::string::npos);

  // When every book converts, the closing line follows the lines for the single books. WML batches
  // get no common index, so no line mentions one.
  const Result good = Convert(dir, {dir / "first.txt", dir / "noext", dir / "out2"});
  EXPECT_EQ(good.code, 0) << good.err;
  EXPECT_EQ(good.out, dir / "first.txt" + ": 1 page written to " + dir / "out2/first\n" + dir / "noext" +
                          ": 1 page written to " + dir / "out2/noext\nКонвертация завершена\n");
}

// A FictionBook is told by its content, whatever its name: its title names the pages,
// its sections' titles are their headings and each paragraph a paragraph; its WML pages
// hold its text line by line; a malformed one fails by its line and column.
TEST(CommandLine, AFictionBookGivesItsTitleSectionsAndParagraphs) {
  TempDir dir;
  const std::string book =
      R"(<?xml version="1.0" encoding="utf-8"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><description><title-info>
<book-title>Повести &amp; рассказы</book-title><lang>ru</lang></title-info></description>
<body><section><title><p>Глава 1</p></title><p>Первый абзац.</p><p>Второй абзац.</p></section>
<section><title><p>Глава 2</p></title><p>Третий.</p></section></body></FictionBook>)";
  test::WriteBytes(dir / "book.txt", book);  // told by its content, not by its name
  const Result xhtml = Convert(dir, {"--format", "xhtml", dir / "book.txt", dir / "x"});
  EXPECT_EQ(xhtml.code, 0) << xhtml.err;
  // No line on the encoding or on paragraphs: the file states both itself, so there is nothing to
  // guess or report.
  EXPECT_EQ(xhtml.err, "");
  const std::string page = test::ReadBytes(dir / "x/text0.html");
  for (const char* part : {"<title>Повести &amp; рассказы 1/1</title>",
                           "<h2 id=\"h0\">Глава 1</h2>\n<p>Первый абзац.</p>\n"
                           "<p>Второй абзац.</p>\n",
                           "<h2 id=\"h1\">Глава 2</h2>", " lang=\"ru\""})
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
  EXPECT_NE(test::ReadBytes(dir / "x/index.html").find("Глава 2"), std::string::npos);

  const Result wml = Convert(dir, {dir / "book.txt", dir / "w"});
  EXPECT_EQ(wml.code, 0) << wml.err;
  // "Глава 1", "Первый абзац." in KOI8-R, line by line.
  EXPECT_NE(test::ReadBytes(dir / "w/text0.wml").find("\xE7\xCC\xC1\xD7\xC1 1\r\n\xF0\xC5\xD2\xD7\xD9\xCA "),
            std::string::npos);

  // The last section loses its end tag, so the body's end tag comes while the section is still
  // open.
  test::WriteBytes(dir / "bad.fb2", book.substr(0, book.rfind("</section>")) + "</body></FictionBook>");
  const Result bad = Convert(dir, {dir / "bad.fb2", dir / "bad"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "folian-convert: " + dir / "bad.fb2" + ": line 5, column 55: mismatched tag\n")
      << "columns count characters, up to the end tag's name";
  EXPECT_FALSE(test::Exists(dir / "bad"));
}

TEST(CommandLine, TheImagesOfAFictionBookThatAreLeftOutAreSaid) {
  TempDir dir;
  // Of the three images the first has a type that is not taken, the second an asterisk that base64
  // doesn't allow, and only the third can be written.
  test::WriteBytes(dir / "book.fb2", R"(<?xml version="1.0" encoding="utf-8"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><description><title-info>
<book-title>Книга</book-title><lang>ru</lang></title-info></description>
<body><section><p>Текст.</p></section></body>
<binary id="scheme.svg" content-type="image/svg+xml">PHN2Zy8+</binary>
<binary id="photo.jpg" content-type="image/jpeg">/9j/4A*</binary>
<binary id="cover.png" content-type="image/png">iVBORw0KGgo=</binary></FictionBook>)");
  const Result xhtml = Convert(dir, {"--format", "xhtml", dir / "book.fb2", dir / "x"});
  // Images left out are reported but don't make the run fail.
  EXPECT_EQ(xhtml.code, 0) << xhtml.err;
  const std::string said = "folian-convert: " + dir / "book.fb2" + ": image ";
  EXPECT_EQ(xhtml.err, said + "scheme.svg left out: not a JPEG, PNG or GIF\n" + said +
                           "photo.jpg left out: its base64 is malformed\n");
  // The number counts the images written, not those in the book, so the third one becomes img1,
  // with the extension of its type.
  EXPECT_EQ(test::List(dir / "x"), (std::vector<std::string>{"img1.png", "index.html", "text0.html"}));
  // WML pages show no image, and say nothing of them.
  const Result wml = Convert(dir, {dir / "book.fb2", dir / "w"});
  EXPECT_EQ(wml.err, "");
  EXPECT_EQ(test::List(dir / "w"), std::vector<std::string>{"text0.wml"});
}

// What a FictionBook's description says stands under the title of its contents page.
TEST(CommandLine, AFictionBooksContentsShowItsSeriesAndAnnotation) {
  TempDir dir;
  const Result xhtml =
      Convert(dir, {"--format", "xhtml", std::string(FOLIAN_TEST_BOOKS) + "/fb2/described.fb2", dir / "x"});
  EXPECT_EQ(xhtml.code, 0) << xhtml.err;
  const std::string contents = test::ReadBytes(dir / "x/index.html");
  // Each paragraph of the annotation gets its own element. The characters &, < and > are escaped,
  // while quotation marks in running text can stand as they are.
  EXPECT_NE(contents.find("<h1>Метель</h1>\n<p class=\"authors\">Иван Белкин</p>\n"
                          "<p class=\"series\">Серия: Повести \"Белкина\", книга 3</p>\n"
                          "<p class=\"annotation\">Повесть о зимней дороге, венчании &amp; ошибке.</p>\n"
                          "<p class=\"annotation\">Вторая часть &lt;аннотации&gt;.</p>\n"),
            std::string::npos)
      << contents;
}

}  // namespace
}  // namespace folian
