/*
 * Checks how the text of a page becomes a finished WML page and how that page reaches the disk.
 * The first tests look at the page in memory, byte for byte; those that save files then compare
 * the stored bytes with the same in-memory page, so they test the writing and not the markup
 * again. SavePage takes raw text and builds the page itself, while WritePage takes finished bytes
 * and may use a file made ahead. The rest covers file names, folder creation and writes that fail,
 * each file test working in a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Exceptions.h"
#include "Os.h"
#include "PageFormat.h"
#include "PageWriter.h"
#include "WmlPage.h"
#include "TestFiles.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace folian {
namespace {

using test::TempDir;

std::string Page(std::string_view text, int number) {
  std::string page;
  BuildPage(text, number, page);
  return page;
}

// Line 7 of a page: what stands between "<p>" and the "<br/>" that ends it.
std::string PageText(std::string_view text) {
  const std::string page = Page(text, 0);
  // The "<prev/>" in the line above the text does not match, as the search wants the closing
  // bracket right after the p.
  const std::size_t from = page.find("<p>") + 3;
  // Searching from the end finds the page's own break before the link, even if the text should
  // hold the same characters.
  return page.substr(from, page.rfind("<br/>\r\n<a href") - from);
}

TEST(PageWriter, ElevenLinesOfADeck) {
  // The text brings its own line end, which stays before the "<br/>", so this page shows twelve
  // lines instead of eleven. Page 4 names its card p4 and links to text5.wml.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\r\n"
      "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\"\r\n"
      "\t\t\t\"http://www.wapforum.org/DTD/wml_1.1.xml\">\r\n"
      "<wml>\r\n"
      "<card id=\"p4\" title=\"\">\r\n"
      "<do type=\"prev\" label=\"Back\"><prev/></do>\r\n"
      "<p>\xF0\xD2\xC9\xD7\xC5\xD4 Hi\r\n<br/>\r\n"
      "<a href=\"text5.wml\">Next<br/>\r\n"
      "</a><br/>\r\n"
      "</p>\r\n"
      "</card></wml>\r\n";
  EXPECT_EQ(Page("\xCF\xF0\xE8\xE2\xE5\xF2 Hi\r\n", 4), expected);  // "Привет Hi" in Windows-1251
}

TEST(PageWriter, NumbersAndSplitLineEnds) {
  // A CR LF pair may be cut between two pages. The CR then stays at the end of one page and the LF
  // at the start of the next; neither is dropped nor completed to a pair.
  const std::string page = Page("end of a line\r", 12345);
  EXPECT_NE(page.find("<card id=\"p12345\" title=\"\">\r\n"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"text12346.wml\">Next<br/>\r\n"), std::string::npos);
  EXPECT_NE(page.find("<p>end of a line\r<br/>\r\n"), std::string::npos);
  EXPECT_NE(Page("\nnext", 1).find("<p>\nnext<br/>"), std::string::npos);
}

TEST(PageWriter, PageTextIsRecodedAndEscaped) {
  // The dollar sign is doubled because WML reads a single one as the start of a variable. Control
  // characters 01, 1F and 1B become spaces, but 07 becomes a bullet, and tab, CR and LF pass
  // unchanged. The literal with control characters is split because a hex escape takes in all hex
  // digits that follow: "\x01b" would be one escape.
  struct {
    std::string win1251;
    std::string line7;
  } cases[] = {
      {"A & B", "A &amp; B"},
      {"1 < 2 > 0", "1 &lt; 2 &gt; 0"},
      {"\xAB\xF6\xE8\xF2\xE0\xF2\xE0\xBB", "&lt;\xC3\xC9\xD4\xC1\xD4\xC1&gt;"},  // «цитата»
      {"\x8B\x9B", "&lt;&gt;"},                                                  // ‹›
      {"$100", "$$100"},
      {"\x95 \xB6 \xA7", "&#8226; &#182; &#167;"},  // • ¶ §
      {"a\x01"
       "b\x1F"
       "c\x1B"
       "d\x07",
       "a b c d&#8226;"},
      {"tab\tCR\rLF\n", "tab\tCR\rLF\n"},
      {"\"quoted\" 'x' ;#%", "\"quoted\" 'x' ;#%"},
      {"\xA8\xB8 \xB9 \xA9 \xB5", "\xB3\xA3 \xBF c \xDE"},  // Ёё № © µ
  };
  for (const auto& c : cases) EXPECT_EQ(PageText(c.win1251), c.line7) << c.win1251;
}

TEST(PageWriter, PathOfAPage) {
  // A string and not a char, since adding a char to a literal such as "out" would move the pointer
  // instead of joining text.
  const std::string sep(1, os::Separator());
  EXPECT_EQ(PagePath("out", 0), "out" + sep + "text0.wml");
  EXPECT_EQ(PagePath("out" + sep, 17), "out" + sep + "text17.wml");
  EXPECT_EQ(PagePath("out/", 2), "out/text2.wml");
}

TEST(PageWriter, WritesIntoATrimmedFolderAndCreatesEveryLevel) {
  TempDir dir;
  const std::string folder = dir / "a" + os::Separator() + "b" + os::Separator() + "c";
  PageWriter writer;
  writer.SavePage("  " + folder + os::Separator() + " \t", "x", 3);
  EXPECT_EQ(test::List(folder), std::vector<std::string>{"text3.wml"});
  EXPECT_EQ(test::ReadBytes(folder + os::Separator() + "text3.wml"), Page("x", 3));
}

TEST(PageWriter, ARelativeFolderGetsEveryMissingLevel) {
  TempDir dir;
  // The current directory belongs to the whole process, so it is put back on the failing path too;
  // otherwise later tests would run in this test's folder.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  PageWriter writer;
  try {
    writer.SavePage(std::string("new") + os::Separator() + "deeper", "x", 0);
  } catch (...) {
    std::filesystem::current_path(previous);
    throw;
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(test::List(dir / "new" + os::Separator() + "deeper"), std::vector<std::string>{"text0.wml"});
}

TEST(PageWriter, ReplacesALongerPageWhole) {
  TempDir dir;
  // Far longer than the new page, so a write over the old file without cutting it would leave a
  // tail of z's.
  test::WriteBytes(dir / "text0.wml", std::string(50000, 'z'));
  PageWriter writer;
  writer.SavePage(dir.Path(), "short", 0);
  EXPECT_EQ(test::ReadBytes(dir / "text0.wml"), Page("short", 0));
}

TEST(PageWriter, AFileMadeAheadIsUsedOnlyInItsOwnFolder) {
  TempDir dir;
  test::MakeFolder(dir / "a");
  test::MakeFolder(dir / "b");
  PageWriter writer;
  // Made ahead in "a" while the page's folder became "b": the page goes to "b".
  os::UnnamedFile ahead = os::UnnamedFile::Make(dir / "a");
  // Making the file ahead may yield nothing, and the test accepts that: it compares the state
  // after the write with this one instead of demanding a file.
  const bool made = static_cast<bool>(ahead);
  writer.WritePage(" " + dir / "b", 0, "page", &ahead);
  EXPECT_EQ(test::ReadBytes(dir / "b" + os::Separator() + "text0.wml"), "page");
  EXPECT_EQ(static_cast<bool>(ahead), made) << "left unused";
  // Letting go of the unused file must leave no entry behind in "a".
  ahead = {};
  EXPECT_EQ(test::List(dir / "a"), std::vector<std::string>{});
  // Made in the page's own folder (the text trimmed): used.
  ahead = os::UnnamedFile::Make(dir / "b");
  writer.WritePage(dir / "b" + " ", 1, "next", &ahead);
  EXPECT_FALSE(ahead);
  EXPECT_EQ(test::ReadBytes(dir / "b" + os::Separator() + "text1.wml"), "next");
}

TEST(PageWriter, AnEmptyFolderTextIsRefused) {
  TempDir dir;
  PageWriter writer;
  // Text that is blank after trimming must fail as a missing folder, before any file is tried. The
  // handler for EStreamError stands first so that the general one cannot take such an error.
  for (const std::string text : {"", "   ", " \t\r\n "}) {
    try {
      writer.SavePage(text, "x", 0);
      ADD_FAILURE() << "no failure for '" << text << "'";
    } catch (const EStreamError&) {
      ADD_FAILURE() << "a stream error for '" << text << "'";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Unable to create directory");
    }
  }
}

TEST(PageWriter, AFolderThatCannotBeMadeFailsAtTheFile) {
  TempDir dir;
  test::WriteBytes(dir / "file", "in the way");
  // A plain file stands where a folder is needed, so "sub" cannot be made. SavePage does not
  // report that step; the error comes from creating the page file and names its full path.
  const std::string folder = dir / "file" + os::Separator() + "sub";
  PageWriter writer;
  try {
    writer.SavePage(folder, "x", 7);
    FAIL() << "no failure";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + folder + os::Separator() + "text7.wml");
  }
}

TEST(PageWriter, FolderLevelsAreMadeOneAfterAnotherWithinThePathLimits) {
  TempDir dir;
  const std::string sep(1, os::Separator());
  // Zero means success. Doubled and trailing separators count as one and add no empty level.
  EXPECT_EQ(ForceDirectories(dir / "a" + sep + sep + "b" + sep + "c" + sep), 0);
  EXPECT_TRUE(os::DirectoryExists(dir / "a" + sep + "b" + sep + "c"));

  test::WriteBytes(dir / "file", "in the way");
  std::string deep = dir.Path();
  // Each turn adds two characters, 130000 in all.
  for (int i = 0; i < 65000; ++i) deep += sep + "a";  // far past any system's limit
  const std::string cases[] = {
      dir / "file" + sep + "sub", deep,
      dir / "ok" + sep + std::string(300, 'x') + sep + "y",  // one level longer than a name can be
  };
  // The message is cut to 100 characters, as the deep path would flood the output.
  for (const std::string& folder : cases) EXPECT_NE(ForceDirectories(folder), 0) << folder.substr(0, 100);
  // "ok" could have been made before the overlong name below it failed; its absence shows that an
  // impossible path leaves no first levels behind.
  EXPECT_EQ(test::List(dir.Path()), (std::vector<std::string>{"a", "file"}))
      << "levels of an impossible path were made";
}

TEST(PageWriter, PageNumbersOfFileNames) {
  // Only the form the writer itself produces counts: plain digits with no sign, space or leading
  // zero. A number too large for 64 bits gives UINT64_MAX and not nullopt, so the name still
  // counts as a page, with a number beyond any real page.
  const struct {
    std::string_view name;
    std::optional<std::uint64_t> number;
  } cases[] = {
      {"text0.wml", 0},
      {"text17.wml", 17},
      {"text2147483648.wml", 2147483648u},
      {"text99999999999999999999999.wml", UINT64_MAX},
      {"text.wml", std::nullopt},
      {"text01.wml", std::nullopt},
      {"text-1.wml", std::nullopt},
      {"text1.wml.bak", std::nullopt},
      {"text1.wmlx", std::nullopt},
      {"xtext1.wml", std::nullopt},
      {"text1a.wml", std::nullopt},
      {".folian123.tmp", std::nullopt},
      {"text 1.wml", std::nullopt},
      {"TEXT3.WML", os::NamesIgnoreCase() ? std::optional<std::uint64_t>(3) : std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PageNumberOf(c.name), c.number) << c.name;
}

#ifndef _WIN32
// A file size limit makes the write stop short, as a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // code under test can handle.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered; with the hard limit untouched, the destructor may raise it
    // again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back before the signal handler, so no write can meet the limit while the
    // signal would kill the process.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST(PageWriter, PageFilesOfEachFormat) {
  const struct {
    std::string_view name;
    std::optional<std::uint64_t> wml, html;
  } cases[] = {
      {"text0.wml", 0, {}},    {"text0.html", {}, 0},
      {"text17.html", {}, 17}, {"text01.html", {}, {}},
      {"text.html", {}, {}},   {"text1.htm", {}, {}},
      {"text-1.wml", {}, {}},  {"text1.html.bak", {}, {}},
      {"index.html", {}, {}},  {"text99999999999999999999999.wml", UINT64_MAX, {}},
#ifdef _WIN32
      {"TEXT3.HTML", {}, 3},   {"Text4.Wml", 4, {}},
#else
      {"TEXT3.HTML", {}, {}},  {"Text4.Wml", {}, {}},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageNumberOf(c.name, WmlFormat().Extension()), c.wml) << c.name;
    EXPECT_EQ(PageNumberOf(c.name, XhtmlFormat().Extension()), c.html) << c.name;
  }

  // Page numbers start at 0, so a run of 3 pages writes text0 to text2 and not text3. The XHTML
  // format also writes index.html, even with 0 pages, and each format leaves the other's files
  // alone.
  const struct {
    std::string_view name;
    int pages;
    bool wml, xhtml;
  } written[] = {
      {"text2.wml", 3, true, false},   {"text3.wml", 3, false, false}, {"text2.html", 3, false, true},
      {"text0.html", 0, false, false}, {"index.html", 0, false, true}, {"index.htm", 5, false, false},
      {"notes.txt", 5, false, false},
  };
  for (const auto& c : written) {
    EXPECT_EQ(RunWritesFile(c.name, c.pages, WmlFormat()), c.wml) << c.name;
    EXPECT_EQ(RunWritesFile(c.name, c.pages, XhtmlFormat()), c.xhtml) << c.name;
  }
  // An image matches by its whole file name, extension included: img2.jpg is written, img2.png is
  // not, and neither is the bare name "cover".
  const BookImage images[] = {{"cover", "img1.png"}, {"photo", "img2.jpg"}};
  for (const auto& [name, writes] :
       {std::pair{"img1.png", true}, {"img2.jpg", true}, {"img2.png", false}, {"img3.jpg", false}, {"cover", false}})
    EXPECT_EQ(RunWritesFile(name, 1, XhtmlFormat(), images), writes) << name;
}

TEST(PageWriter, ImageFileNames) {
  // Image numbers start at 1, unlike page numbers, so img0.png is refused.
  const struct {
    std::string_view name;
    bool image;
  } cases[] = {
      {"img1.jpg", true},   {"img2.png", true},   {"img10.gif", true},  {"img0.png", false},
      {"img01.png", false}, {"img.png", false},   {"img1.jpeg", false}, {"img1.svg", false},
      {"img1", false},      {"photo.jpg", false}, {"img-1.png", false}, {"img1.png.bak", false},
#ifdef _WIN32
      {"IMG3.PNG", true},
#else
      {"IMG3.PNG", false},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(IsImageFileName(c.name), c.image) << c.name;
}

TEST(PageWriter, AShortWriteLeavesNoPage) {
  TempDir dir;
  PageWriter writer;
  try {
    // Declared inside the try block, so the limit is lifted before the handler and the checks
    // after it run.
    const FileSizeLimit limit(1000);
    writer.SavePage(dir.Path(), std::string(9216, 'x'), 0);
    FAIL() << "no failure";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
  // Neither a cut-off page nor a temporary file may remain.
  EXPECT_TRUE(test::List(dir.Path()).empty());
}

TEST(PageWriter, AFileThatCannotBeWrittenAheadIsWrittenInItsTurn) {
  // A worker's write that stops short gives its file up; the page's own turn then meets
  // the failure and tells it as ever, or writes the page if it can by then.
  TempDir dir;
  PageWriter writer;
  const std::string page(9216, 'x');
  // The failing turn comes first because it expects an empty folder; the other turn leaves
  // text0.wml there.
  for (const bool roomByThen : {false, true}) {
    os::UnnamedFile ahead = os::UnnamedFile::Make(dir.Path());
    {
      const FileSizeLimit limit(1000);
      // This write does not throw when it stops short: it only empties the object, and the error
      // is left to WritePage.
      ahead.Write(page);
      EXPECT_FALSE(ahead) << "given up";
      if (!roomByThen) {
        EXPECT_THROW(writer.WritePage(dir.Path(), 0, page, &ahead), EWriteError);
        EXPECT_TRUE(test::List(dir.Path()).empty());
        continue;
      }
    }
    // The limit has ended with its block, so WritePage, given an emptied file, writes the page
    // afresh.
    writer.WritePage(dir.Path(), 0, page, &ahead);
    EXPECT_EQ(test::ReadBytes(dir / "text0.wml"), page);
  }
}
#endif

}  // namespace
}  // namespace folian
