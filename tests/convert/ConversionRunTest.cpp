/*
 * Runs whole conversions on small books in scratch folders and compares three results: the calls
 * the host received, the bytes of the page files, and what is left on disk after a refusal or
 * failure. The host supplies the book name and the folder text and records what the run asks and
 * reports, so a test can state the order of steps as a list of strings. Expected pages are
 * computed, not spelled out: the book goes through JoinLines, is cut by length or by PageCut, and
 * each piece goes through BuildPage. These tests therefore check how RunConversion combines those
 * parts. Most page counts depend on JoinLines ending each line, also an unended last one, with CR
 * LF.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BookText.h"
#include "ConversionRun.h"
#include "Exceptions.h"
#include "Os.h"
#include "PageWriter.h"
#include "RecordingHost.h"
#include "WmlPage.h"
#include "TestFiles.h"

#ifdef _WIN32
#include <windows.h>

#include "Unicode.h"
#endif

namespace folian {
namespace {

using test::TempDir;
using Calls = std::vector<std::string>;

using test::RecordingHost;

// From the (n+1)-th read of the folder text on, the host gives `later`.
class FolderChanger final : public RecordingHost {
 public:
  FolderChanger(std::string file, std::string folder, int n, std::string later)
      : RecordingHost(std::move(file), std::move(folder)), changesAfter_(n), later_(std::move(later)) {}
  std::string OutputFolder() override {
    // The base is asked even when its answer is dropped, so the call still lands in the record.
    std::string folder = RecordingHost::OutputFolder();
    // With n = 2 the counter gives 1 > 2 and 2 > 2, both false, so two reads see the first folder;
    // the third read, 3 > 2, is the first to see the later one.
    return ++foldersRead_ > changesAfter_ ? later_ : folder;
  }

 private:
  int foldersRead_ = 0, changesAfter_;
  std::string later_;
};

// The host hears of a page before the folder text is read for it. A "Written" entry therefore does
// not prove that the file exists: a refused run records page 0 as well.
Calls PageCalls(int page) { return {"Written " + std::to_string(page), "OutputFolder"}; }

TEST(ConversionRun, CallsTheHostInTheOrderOfTheSteps) {
  TempDir dir;
  // 18532 letters and the CR LF that joining adds make 18534 characters: two full pages and a
  // third of 102.
  test::WriteBytes(dir / "book.txt", std::string(2 * 9216 + 100, 'x'));
  RecordingHost host(dir / "book.txt", dir / "out");
  EXPECT_EQ(RunConversion(host), 3);

  Calls expected = {"FileName", "Started 3"};
  for (int i = 0; i < 3; ++i)
    for (const std::string& call : PageCalls(i)) expected.push_back(call);
  for (const char* call : {"Finished 3", "Ended"}) expected.push_back(call);
  EXPECT_EQ(host.calls, expected);
  EXPECT_EQ(test::List(dir / "out"), (std::vector<std::string>{"text0.wml", "text1.wml", "text2.wml"}));
}

TEST(ConversionRun, PagesCutTheJoinedTextEvery9216Characters) {
  // In the fourth case this line puts text after the split pair: 9215 + 2 + 70 + 2 = 9289
  // characters, so page two starts with the LF and goes on with letters.
  const std::string line(70, 'a');
  struct {
    std::string book;
    int pages;
  } cases[] = {
      {std::string(9214, 'b') + "\r\n", 1},        // exactly one page
      {std::string(3 * 9216 - 2, 'b') + "\n", 3},  // exactly three pages, lone LF
      {std::string(9215, 'b') + "\r\n", 2},        // 9217: the second page holds one LF
      {std::string(9215, 'b') + "\n" + line, 2},   // a CR LF pair across the boundary
      {"a\rb\nc\n\rd", 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", c.book);
    RecordingHost host(dir / "book.txt", dir.Path());
    ASSERT_EQ(RunConversion(host), c.pages);

    const std::string joined = JoinLines(c.book);
    for (int i = 0; i < c.pages; ++i) {
      std::string expected;
      // The slice stops at the end of the text, so the last page may be shorter than 9216.
      BuildPage(std::string_view(joined).substr(static_cast<std::size_t>(i) * 9216, 9216), i, expected);
      EXPECT_EQ(test::ReadBytes(dir / ("text" + std::to_string(i) + ".wml")), expected) << "page " << i;
    }
    // The pages go into the book's own folder, so the extra entry is the book.
    EXPECT_EQ(test::List(dir.Path()).size(), static_cast<std::size_t>(c.pages) + 1);
  }
}

// Pages that end between words: each the page the cut rule gives for what is left of
// the joined text, built as any page is; the rule itself is tested with PageCut.
TEST(ConversionRun, WordBreaksEndPagesAtBlanksAndLoseNothing) {
  std::string prose;
  // Words hold bytes above 0x7F, which are negative where char is signed. Word lengths vary with
  // the number, and when i is a multiple of 9 the line ends, so cuts meet both blanks and line
  // ends.
  for (int i = 0; prose.size() < 3000; ++i) prose += "\xD1\xEB\xEE\xE2\xEE " + std::to_string(i) + (i % 9 ? " " : "\n");
  // The 700 letters leave no blank inside the first two windows of 256, so a cut has to be found
  // without one. The empty book gives no pages and skips the loop below.
  const std::string cases[] = {prose, std::string(700, 'w') + " tail\n" + prose, std::string(1000, 'x'), ""};
  constexpr std::size_t kLength = 256;
  for (const std::string& book : cases) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", book);
    RecordingHost host(dir / "book.txt", dir.Path());
    ConversionOptions options;
    options.pageLength = kLength;
    options.breakRule = BreakRule::Words;
    const int pages = RunConversion(host, options);

    const std::string joined = JoinLines(book);
    std::size_t at = 0;
    for (int i = 0; i < pages; ++i) {
      const std::string_view rest = std::string_view(joined).substr(at);
      // PageCut sees at most one page of text and is told whether more follows, since a window
      // that reaches the end of the text needs no search for a break.
      const std::size_t take = PageCut(rest.substr(0, kLength), rest.size() > kLength, BreakRule::Words);
      // A cut of nothing would leave the position where it is, and the later pages would be
      // compared with the same text again.
      ASSERT_GT(take, 0u);
      std::string expected;
      BuildPage(rest.substr(0, take), i, expected);
      ASSERT_EQ(test::ReadBytes(dir / ("text" + std::to_string(i) + ".wml")), expected) << "page " << i;
      at += take;
    }
    // Catches a run that stopped early: fewer pages than needed leave the position short of the
    // end.
    EXPECT_EQ(at, joined.size()) << "the pages hold the whole text";
    EXPECT_EQ(test::List(dir.Path()).size(), static_cast<std::size_t>(pages) + 1);
  }
}

TEST(ConversionRun, ACrLfPairCanFallAcrossPages) {
  TempDir dir;
  // Page 0 takes the 9215 letters and the CR, which is 9216 characters; the LF opens page 1. Each
  // half of the pair stays in its page as a plain character, and neither is dropped or moved to
  // keep the two together.
  test::WriteBytes(dir / "book.txt", std::string(9215, 'b') + "\r\nnext");
  RecordingHost host(dir / "book.txt", dir.Path());
  ASSERT_EQ(RunConversion(host), 2);
  EXPECT_NE(test::ReadBytes(dir / "text0.wml").find("b\r<br/>\r\n"), std::string::npos);
  EXPECT_NE(test::ReadBytes(dir / "text1.wml").find("<p>\nnext\r\n<br/>"), std::string::npos);
}

TEST(ConversionRun, AnEmptyBookWritesNothingButCompletes) {
  // The length 5 is needed because a string built from the literal alone would end at its leading
  // NUL. A book that starts with NUL counts as empty, whatever follows.
  for (const std::string& bytes : {std::string(), std::string("\0text", 5)}) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", bytes);
    RecordingHost host(dir / "book.txt", dir / "never");
    EXPECT_EQ(RunConversion(host), 0);
    EXPECT_EQ(host.calls, (Calls{"FileName", "Started 0", "Finished 0", "Ended"}));
    // By default the output folder is made for a page, not for the run, so a book without pages
    // leaves no folder.
    EXPECT_FALSE(test::Exists(dir / "never"));
  }
}

TEST(ConversionRun, AMissingBookShowsNothingAndWritesNothing) {
  TempDir dir;
  // Three ways to have no readable book: a name with no file, an empty name, and a folder.
  for (const std::string& name : {dir / "missing.txt", std::string(), dir.Path()}) {
    RecordingHost host(name, dir / "out");
    try {
      RunConversion(host);
      FAIL() << "no failure for '" << name << "'";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file " + name);
    }
    // The book is opened before the start is reported, so "Started" is missing, while "Ended"
    // comes after a failure too.
    EXPECT_EQ(host.calls, (Calls{"FileName", "Ended"}));
  }
  EXPECT_FALSE(test::Exists(dir / "out"));
}

TEST(ConversionRun, AFailingPageStopsTheRunAndKeepsThePagesBefore) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", std::string(4 * 9216, 'x'));
  // A plain file in the place of a parent folder: no folder can be made below it, which makes the
  // third page fail.
  test::WriteBytes(dir / "file", "");
  const std::string out = dir / "out";
  const std::string blocked = dir / "file" + os::Separator() + "out";
  // The run reads the folder once for each page, so pages 0 and 1 go to the good folder and page 2
  // meets the blocked one.
  FolderChanger host(dir / "book.txt", out, 2, blocked);
  try {
    RunConversion(host);
    FAIL() << "no failure";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + blocked + os::Separator() + "text2.wml");
  }
  EXPECT_EQ(test::List(out), (std::vector<std::string>{"text0.wml", "text1.wml"}));
  EXPECT_EQ(host.calls.back(), "Ended");
  // "Finished" is for complete runs; a failed run reports its end without it.
  for (const std::string& call : host.calls) EXPECT_EQ(call.find("Finished"), std::string::npos);
}

TEST(ConversionRun, PageCountsUpTo2147483647) {
  const struct {
    std::uint64_t length;
    std::size_t pageLength;
    int pages;
  } cases[] = {
      {0, 9216, 0}, {9216, 9216, 1}, {9217, 9216, 2}, {2147483647, 1, 2147483647}, {2147483647ull * 64, 64, 2147483647},
  };
  // A started page counts whole: 9217 characters in pages of 9216 need 2.
  for (const auto& c : cases) EXPECT_EQ(PageCount(c.length, c.pageLength, "book.txt"), c.pages) << c.length;
  for (const auto& [length, pageLength] :
       {std::pair<std::uint64_t, std::size_t>{2147483648ull, 1}, {2147483647ull * 64 + 1, 64}, {UINT64_MAX, 9216}}) {
    try {
      PageCount(length, pageLength, "book.txt");
      ADD_FAILURE() << length << " characters in pages of " << pageLength;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "The book book.txt would need more than 2147483647 pages");
    }
  }
}

TEST(ConversionRun, TheBookIsNeverAmongThePagesItBecomes) {
  // The joined text has exactly 18432 characters, so the run writes text0.wml and text1.wml, and a
  // book called text2.wml is out of its reach.
  const std::string book = std::string(2 * 9216 - 2, 'x');  // two pages with its CR LF
  const std::string sep(1, os::Separator());
  struct Case {
    const char* what;
    std::string bookName;  // in the scratch folder
    std::string pageName;  // the book's other name in out, made by `link`
    bool refused;
  };
  const Case cases[] = {
      {"the book in out as text0.wml", "out" + sep + "text0.wml", "", true},
      {"a hard link to the book as text1.wml", "book.txt", "text1.wml", true},
      {"the book past the pages the run writes", "out" + sep + "text2.wml", "", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::MakeFolder(dir / "out");
    test::WriteBytes(dir / c.bookName, book);
    if (!c.pageName.empty()) test::HardLink(dir / c.bookName, dir / "out" + sep + c.pageName);
    const std::vector<std::string> before = test::List(dir / "out");
    // The blank at the end is trimmed by default, so the check has to compare against the folder
    // really used; the message below names it without the blank.
    RecordingHost host(dir / c.bookName, dir / "out ");
    if (!c.refused) {
      EXPECT_EQ(RunConversion(host), 2) << c.what;
    } else {
      try {
        RunConversion(host);
        ADD_FAILURE() << c.what << ": not refused";
      } catch (const EBookWouldBeOverwritten& e) {
        EXPECT_EQ(e.Message(), "The book " + dir / c.bookName + " is among the pages to be written to " + dir / "out" +
                                   "; it would be overwritten")
            << c.what;
      }
      // In the hard link case page 1 is the one that collides, yet page 0 must be missing too: the
      // whole range of pages is checked before the first is written.
      EXPECT_EQ(test::List(dir / "out"), before) << c.what << ": something was written";
      Calls expected{"FileName", "Started 2"};
      for (const std::string& call : PageCalls(0)) expected.push_back(call);
      expected.push_back("Ended");
      EXPECT_EQ(host.calls, expected) << c.what;
    }
    EXPECT_EQ(test::ReadBytes(dir / c.bookName), book) << c.what;
  }
}

TEST(ConversionRun, NoPageReplacesAnotherBookOfTheBatch) {
  TempDir dir;
  const std::string other = dir / "out" + os::Separator() + "text1.wml";
  test::MakeFolder(dir / "out");
  test::WriteBytes(other, "another book");
  test::WriteBytes(dir / "book.txt", std::string(3 * 9216 - 2, 'x'));
  os::ProtectedFiles books;
  // The file is known by its identity and the text is just its name in messages. The file has to
  // exist here, as the result is dereferenced.
  books.Add(*os::IdentifyFile(other), "the other book");
  ConversionOptions options;
  // The options hold a pointer, so the set must outlive the run.
  options.otherBooks = &books;
  RecordingHost host(dir / "book.txt", dir / "out");
  try {
    RunConversion(host, options);
    ADD_FAILURE() << "not refused";
  } catch (const EBookWouldBeOverwritten& e) {
    EXPECT_EQ(e.Message(), "The book the other book is among the pages to be written to " + dir / "out" +
                               "; it would be overwritten");
  }
  // The collision is with page 1, but text0.wml was not written either.
  EXPECT_EQ(test::List(dir / "out"), std::vector<std::string>{"text1.wml"});
  EXPECT_EQ(test::ReadBytes(other), "another book");
}

TEST(ConversionRun, TheFolderTextIsTrimmedOnlyWhereAsked) {
  for (const bool trim : {true, false}) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", "text");
    ConversionOptions options;
    options.trimFolder = trim;
    RecordingHost host(dir / "book.txt", dir / "out ");
    EXPECT_EQ(RunConversion(host, options), 1);
    // Windows drops the blank at a name's end itself.
    const bool kept = !trim && !os::DropsTrailingBlanks();
    EXPECT_EQ(test::List(dir.Path()), (std::vector<std::string>{"book.txt", kept ? "out " : "out"})) << trim;
  }
  // Untrimmed, both an empty text and a text of blanks are refused as a folder.
  for (const char* blank : {"", "  "}) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", "text");
    ConversionOptions options;
    options.trimFolder = false;
    RecordingHost host(dir / "book.txt", blank);
    EXPECT_THROW(RunConversion(host, options), Exception) << '"' << blank << '"';
  }
}

TEST(ConversionRun, AnEmptyBookMakesItsFolderWhereAsked) {
  TempDir dir;
  test::WriteBytes(dir / "empty.txt", "");
  test::WriteBytes(dir / "file", "");
  ConversionOptions options;
  options.makeFolderForEmptyBook = true;
  // Two missing levels, so the parent has to be made as well. The slash operator binds tighter
  // than the plus, so the rest is added to a finished path.
  RecordingHost host(dir / "empty.txt", dir / "a" + os::Separator() + "b");
  EXPECT_EQ(RunConversion(host, options), 0);
  EXPECT_TRUE(os::DirectoryExists(dir / "a" + os::Separator() + "b"));
  // A folder that cannot be made is named.
  RecordingHost blocked(dir / "empty.txt", dir / "file" + os::Separator() + "out");
  try {
    RunConversion(blocked, options);
    ADD_FAILURE() << "a folder under a file was made";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to create directory");
    // The two extra characters are the colon and the blank. What follows is the system's own
    // wording and is not compared.
    EXPECT_EQ(e.Detail().substr(0, (dir / "file").size() + 2), dir / "file" + ": ");
  }
}

// Whether this process has `path` open: on Windows, whether it cannot be opened for
// writing by anyone else; elsewhere, whether one of the process's descriptors names it.
bool BookIsOpen(const std::string& path) {
#ifdef _WIN32
  // A share mode of 0 asks for the file alone, so the call fails while another handle to it is
  // open, also one of this process.
  const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  CloseHandle(h);
  return false;
#else
  // The descriptor links name the resolved path, so a scratch folder reached through a symbolic
  // link would never match unresolved. The file must exist, or this throws.
  const std::string real = std::filesystem::canonical(path).string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A link that cannot be read gives an empty path, which does not match, instead of an
    // exception.
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string() == real) return true;
  }
  return false;
#endif
}

// Looks at the book when the run says that it has finished, as the window's completion
// box waits there.
class FinishLooker final : public RecordingHost {
 public:
  using RecordingHost::RecordingHost;
  void RunFinished(int pages) override {
    RecordingHost::RunFinished(pages);
    openAtTheEnd = BookIsOpen(FileName());
  }
  // Starts as true so that the test fails if the run never reports its finish.
  bool openAtTheEnd = true;
};

TEST(ConversionRun, TheBookIsLetGoBeforeTheRunFinishes) {
  // Each format is tried, since the book must be closed whichever one writes the pages.
  for (const PageFormat* format : PageFormats()) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", std::string(20 * 9216, 'x'));
    FinishLooker host(dir / "book.txt", dir / "out");
    ConversionOptions options;
    options.format = format;
    RunConversion(host, options);
    EXPECT_FALSE(host.openAtTheEnd) << format->Name();
    EXPECT_FALSE(BookIsOpen(dir / "book.txt")) << format->Name();
  }
}

}  // namespace
}  // namespace folian
