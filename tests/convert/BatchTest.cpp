/*
 * Runs books through RunBatch in temporary folders and checks the files left there along with the
 * messages the host was given, then checks the naming functions on tables of cases. RecordingHost
 * turns messages about books and the index into lines of text, adding "(locked)" where a second
 * attempt to lock the folder fails at that moment. The lines are compared as a whole and in order,
 * so a message that comes early, late or twice fails the test. CommandLineRun gives the options
 * that tests then vary, while a plain RunOptions{} stands for the run from the window.
 */
#include "Batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ConversionRun.h"
#include "Encodings.h"
#include "Exceptions.h"
#include "Os.h"
#include "TestFiles.h"
#include "XhtmlPage.h"

namespace folian {
namespace {

using test::TempDir;
using Args = std::vector<std::string>;
using Calls = std::vector<std::string>;

// Whether another run would find `folder` locked.
bool Locked(const std::string& folder) {
  // A FolderLocks of its own asks as another run would. Only EFolderBusy counts as locked; a
  // different exception goes on to the caller.
  os::FolderLocks other;
  try {
    other.Hold(folder);
  } catch (const EFolderBusy&) {
    return true;
  }
  return false;
}

// Every name gets a blank before it, so the result can directly follow a word such as "Found", and
// an empty list adds nothing.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text;
}

// Records what the batch tells its host, and whether the folder it names is locked then.
class RecordingHost final : public BatchHost {
 public:
  explicit RecordingHost(std::string folder) : folder_(std::move(folder)) {}

  std::string FileName() override {
    ADD_FAILURE() << "the books are RunBatch's own";
    return {};
  }
  std::string OutputFolder() override { return folder_; }
  // The progress of a single run is not recorded, which keeps `calls` free of lines that depend on
  // how pages are counted along the way.
  void RunStarted(int) override {}
  void PagesWritten(int) override {}
  void RunFinished(int) override {}
  void RunEnded() noexcept override {}
  void BookStarted(int index, const std::string& book, const std::string& folder) override {
    calls.push_back("Started " + std::to_string(index) + " " + book + " into " + folder);
  }
  void EncodingDetected(const DetectedEncoding& detected) override {
    calls.push_back("Reading as " + std::string(EncodingName(detected.encoding)));
  }
  void BookDone(int pages) override { calls.push_back("Done " + std::to_string(pages)); }
  void EarlierPagesFound(const std::string& folder, const std::vector<std::string>& names) override {
    // The lock is tried inside the callback, as only this shows whether it is held while the host
    // is being told. A look after RunBatch has returned would say nothing about that.
    calls.push_back("Found" + Joined(names) + (Locked(folder) ? " (locked)" : ""));
  }
  void EarlierPagesRemoved(const std::string& folder, const std::vector<std::string>& names) override {
    calls.push_back("Removed" + Joined(names) + (Locked(folder) ? " (locked)" : ""));
  }
  void EarlierPageNotRemoved(const std::string& page, int) override { calls.push_back("Not removed " + page); }
  void BookFailed(const std::exception&, bool mayBeWindows1251) override {
    calls.push_back(mayBeWindows1251 ? "Failed, maybe Windows-1251" : "Failed");
  }
  void IndexWritten(const std::string& path, std::size_t books) override {
    // The index belongs to the batch as a whole, so the lock tried is that of the output folder
    // and not that of a book.
    calls.push_back("Index " + path + " of " + std::to_string(books) + (Locked(folder_) ? " (locked)" : ""));
  }
  void IndexFailed(const std::exception&, const std::string& folder) override {
    calls.push_back("Index failed in " + folder);
  }

  // Grows over all runs made with this host; a test that runs it again clears it first to see the
  // new messages alone.
  Calls calls;

 private:
  std::string folder_;
};

// The command line's rules, with the encoding given.
RunOptions CommandLineRun(const PageFormat& format) {
  RunOptions run;
  // Only the address is kept, so `format` has to outlive the options returned.
  run.format = &format;
  run.encoding = Encoding::UTF8;
  run.tellEarlierPages = true;
  run.dashIsStandardInput = true;
  run.trimFolder = false;
  run.makeFolderForEmptyBook = true;
  return run;
}

TEST(RunBatch, EachBookGoesIntoItsOwnFolderAndTheIndexListsThoseConverted) {
  TempDir dir;
  test::WriteBytes(dir / "war.txt", "Война и мир\n");
  test::WriteBytes(dir / "War.md", "Война\n\nТекст.\n");  // a title before its text
  const std::string out = dir / "out";
  RecordingHost host(out);
  RunOptions options = CommandLineRun(XhtmlFormat());
  options.language = "ru";
  // "war" and "War" differ only in case, so the second folder becomes "War-2". missing.txt was
  // never written: its failure is told and counted, and the batch still goes on to the index.
  const BatchOutcome outcome = RunBatch(host, {dir / "war.txt", dir / "War.md", dir / "missing.txt"}, options);

  const std::string index = JoinPath(out, "index.html");
  EXPECT_EQ(host.calls, (Calls{"Started 0 " + (dir / "war.txt") + " into " + JoinPath(out, "war"), "Done 1",
                               "Started 1 " + (dir / "War.md") + " into " + JoinPath(out, "War-2"), "Done 1",
                               "Started 2 " + (dir / "missing.txt") + " into " + JoinPath(out, "missing"), "Failed",
                               "Index " + index + " of 2 (locked)"}));
  EXPECT_EQ(outcome.books, 3);
  EXPECT_EQ(outcome.failed, 1);
  EXPECT_TRUE(outcome.indexed);
  // The failed book is not listed. War.md appears under the title found in its text, "Война",
  // whereas war.txt has none there and goes by its file name.
  const BatchBook listed[] = {{"war", "war", 1, "ru"}, {"Война", "War-2", 1, "ru"}};
  EXPECT_EQ(test::ReadBytes(index), XhtmlFormat().BatchIndex(listed));
  EXPECT_NE(test::ReadBytes(JoinPath(JoinPath(out, "war"), "index.html")).find("href=\"../index.html\""),
            std::string::npos)
      << "a book's contents lead back to the index";
}

TEST(RunBatch, AFormatWithoutAnIndexReservesNoName) {
  TempDir dir;
  // Without ".txt" this book's folder is index.html, just the name an index would need. As WML has
  // no index, the name is free and gets no number.
  test::WriteBytes(dir / "index.html.txt", "a\n");
  // A second book is needed for folders of their own: a single book is written straight into the
  // output folder, as the other tests show.
  test::WriteBytes(dir / "b.txt", "b\n");
  RecordingHost host(dir / "out");
  const BatchOutcome outcome = RunBatch(host, {dir / "index.html.txt", dir / "b.txt"}, CommandLineRun(WmlFormat()));
  EXPECT_EQ(outcome.failed, 0);
  EXPECT_EQ(test::List(dir / "out"), (Args{"b", "index.html"}));
  EXPECT_EQ(host.calls.back(), "Done 1") << "no index";
}

TEST(RunBatch, TheWindowsRunIsThePlainConversionOfItsOneBook) {
  TempDir dir;
  const std::string book = dir / "book.txt";
  test::WriteBytes(book, std::string(9216, 'x') + "\xCF\xF0\xE8\xE2\xE5\xF2\r\n");  // "Привет" in Windows-1251
  test::MakeFolder(dir / "out");
  // The book makes pages 0 and 1 only, so page 7 is not overwritten and can be lost only if the
  // run tidies the folder.
  test::WriteBytes(JoinPath(dir / "out", "text7.wml"), "earlier");
  // The blank at the end reaches BookStarted as it is, while the pages are written to the folder
  // without it. CommandLineRun turns this trimming off.
  RecordingHost host((dir / "out") + " ");
  EXPECT_EQ(RunBatch(host, {book}, RunOptions{}).failed, 0);
  EXPECT_EQ(host.calls, (Calls{"Started 0 " + book + " into " + (dir / "out") + " ", "Done 2"}))
      << "no encoding told, the earlier page left alone";

  // Takes the same book through RunConversion directly, which gives the reference for the batch's
  // pages.
  struct PlainHost final : ConversionHost {
    std::string book, folder;
    std::string FileName() override { return book; }
    std::string OutputFolder() override { return folder; }
    void RunStarted(int) override {}
    void PagesWritten(int) override {}
    void RunFinished(int) override {}
    void RunEnded() noexcept override {}
  } plain;
  plain.book = book;
  plain.folder = dir / "plain";
  RunConversion(plain);
  // Written after the plain run, so that both folders should hold the same names. The lists are
  // equal only if the batch has left its own text7.wml in place.
  test::WriteBytes(JoinPath(dir / "plain", "text7.wml"), "earlier");
  EXPECT_EQ(test::List(dir / "out"), test::List(dir / "plain"));
  for (const int page : {0, 1})
    EXPECT_EQ(test::ReadBytes(PagePath(dir / "out", page)), test::ReadBytes(PagePath(dir / "plain", page)));

  // Leaves BookFailed as BatchHost defines it, and the failure then comes out of RunBatch as an
  // exception. RecordingHost overrides it, which is why its batches carry on after a failed book.
  struct Rethrowing final : BatchHost {
    std::string FileName() override { return {}; }
    std::string OutputFolder() override { return "out"; }
    void RunStarted(int) override {}
    void PagesWritten(int) override {}
    void RunFinished(int) override {}
    void RunEnded() noexcept override {}
  } window;
  EXPECT_THROW(RunBatch(window, {dir / "missing.txt"}, RunOptions{}), Exception) << "the failure goes on to the window";
}

TEST(RunBatch, TheEncodingIsToldWhereItIsDetectedAndAFailureSaysWhetherItMayBeWindows1251) {
  const struct {
    // Without a value the encoding is detected and told to the host; a given one is used with no
    // "Reading as" line.
    std::optional<Encoding> encoding;
    // The UTF-8 case fails at once, as C2 must be followed by a byte from 80 to BF and not by CF.
    // The two UTF-16 cases hold the same text in either byte order: the high surrogate D800
    // followed by "A" where a low surrogate has to stand. Their length is given because they
    // contain zero bytes.
    std::string bytes;
    Calls calls;  // after BookStarted
  } cases[] = {
      {std::nullopt, "Война и мир, роман\n", {"Reading as UTF-8", "Done 1"}},
      {Encoding::KOI8R, "\xF7\xCF\xCA\xCE\xC1\n", {"Done 1"}},
      {Encoding::UTF8, "\xC2\xCF\xE9\xED\xE0\n", {"Failed, maybe Windows-1251"}},
      // A UTF-16 mark FF FE is "яю" in Windows-1251; FE FF is not Cyrillic there.
      {Encoding::UTF16, std::string("\xFF\xFE\x00\xD8\x41\x00", 6), {"Failed, maybe Windows-1251"}},
      {Encoding::UTF16, std::string("\xFE\xFF\xD8\x00\x00\x41", 6), {"Failed"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::WriteBytes(dir / "book.txt", c.bytes);
    RecordingHost host(dir / "out");
    RunOptions options = CommandLineRun(WmlFormat());
    options.encoding = c.encoding;
    const BatchOutcome outcome = RunBatch(host, {dir / "book.txt"}, options);
    Calls expected{"Started 0 " + (dir / "book.txt") + " into " + (dir / "out")};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(host.calls, expected) << c.bytes;
    // One book a case, so the count of failures is 0 or 1, and the last message tells which.
    EXPECT_EQ(outcome.failed, c.calls.back() == "Done 1" ? 0 : 1) << c.bytes;
  }
}

TEST(RunBatch, AnEarlierBooksPagesAreToldOrRemovedWhileTheFolderIsLocked) {
  const struct {
    // `clean` outweighs `tell`: with both set the pages are removed and the host hears "Removed"
    // alone, without a "Found" before it.
    bool tell, clean;
    Calls calls;  // after BookDone
    Args left;
  } cases[] = {
      {false, false, {}, {"text0.wml", "text1.wml", "text2.wml"}},
      {true, false, {"Found text1.wml text2.wml (locked)"}, {"text0.wml", "text1.wml", "text2.wml"}},
      {true, true, {"Removed text1.wml text2.wml (locked)"}, {"text0.wml"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::MakeFolder(dir / "out");
    for (const char* page : {"text0.wml", "text1.wml", "text2.wml"})
      test::WriteBytes(JoinPath(dir / "out", page), "earlier");
    // A single page overwrites text0.wml, which leaves text1.wml and text2.wml as the remains of
    // the earlier book.
    test::WriteBytes(dir / "book.txt", "one page\n");
    RecordingHost host(dir / "out");
    RunOptions options = CommandLineRun(WmlFormat());
    options.tellEarlierPages = c.tell;
    options.clean = c.clean;
    EXPECT_EQ(RunBatch(host, {dir / "book.txt"}, options).failed, 0);
    Calls expected{"Started 0 " + (dir / "book.txt") + " into " + (dir / "out"), "Done 1"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(test::List(dir / "out"), c.left);
  }
}

TEST(RunBatch, AFictionBooksImagesGoBesideItsPagesWholeAndAnEarlierBooksAreTidied) {
  // The macro is a string literal, which the compiler joins with the path after it.
  const std::string fb2 = FOLIAN_TEST_BOOKS "/fb2/cover-and-image.fb2";
  const struct {
    bool clean;
    Calls calls;  // after BookDone
    // Only the images that stay; the foreign files and the new book's own files are added to them
    // before the comparison.
    Args left;
  } cases[] = {
      {false, {"Found img1.png img2.gif img10.jpg (locked)"}, {"img1.png", "img10.jpg", "img2.gif"}},
      {true, {"Removed img1.png img2.gif img10.jpg (locked)"}, {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string out = dir / "out";
    RecordingHost host(out);
    ASSERT_EQ(RunBatch(host, {fb2}, CommandLineRun(XhtmlFormat())).failed, 0);
    EXPECT_EQ(test::List(out), (Args{"img1.png", "img2.gif", "index.html", "text0.html"}));
    // The signature contains "\r\n", which a write in text mode would change on Windows. Together
    // with the exact size of the second image it shows that the bytes arrive unaltered.
    EXPECT_TRUE(test::ReadBytes(JoinPath(out, "img1.png")).starts_with("\x89PNG\r\n\x1A\n"));
    EXPECT_EQ(test::ReadBytes(JoinPath(out, "img2.gif")).size(), 43u);
    EXPECT_NE(test::ReadBytes(JoinPath(out, "index.html"))
                  .find("<img style=\"max-width:100%;height:auto\" "
                        "src=\"img1.png\" alt=\"Обложка\"/>"),
              std::string::npos);
    // A run of the same book again finds nothing to tidy.
    host.calls.clear();
    ASSERT_EQ(RunBatch(host, {fb2}, CommandLineRun(XhtmlFormat())).failed, 0);
    EXPECT_EQ(host.calls.back(), "Done 1");
    // A book without images: those of the book before are told or removed, and no file
    // that images are never named as.
    const Args foreign{"img0.png", "img01.png", "img1.jpeg", "img1.txt", "img2", "photo.jpg"};
    // Each name misses the pattern of an image in one point: the number 0, a leading zero, an
    // extension not in use, no extension at all, or another stem. Even a cleaning run has to leave
    // them.
    for (const std::string& name : foreign) test::WriteBytes(JoinPath(out, name), "theirs");
    // Two digits show the order of the message: by number img10 follows img2, while sorted as text
    // it would come before it.
    test::WriteBytes(JoinPath(out, "img10.jpg"), "an earlier book's");
    test::WriteBytes(dir / "book.txt", "one page\n");
    host.calls.clear();
    RunOptions options = CommandLineRun(XhtmlFormat());
    options.clean = c.clean;
    ASSERT_EQ(RunBatch(host, {dir / "book.txt"}, options).failed, 0);
    Calls expected{"Started 0 " + (dir / "book.txt") + " into " + out, "Done 1"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(host.calls, expected);
    Args left = foreign;
    left.insert(left.end(), c.left.begin(), c.left.end());
    left.insert(left.end(), {"index.html", "text0.html"});
    // The three groups are joined in no particular order, and the comparison with the folder's
    // listing needs them sorted by name.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(test::List(out), left);
  }
}

// The last extension is dropped, or ".fb2.zip" as a whole in either case, then blanks and dots at
// the ends go: "..txt" leaves "." and then nothing, which becomes "book". Characters that a file
// name can't hold everywhere turn into "_". A Windows device name gets "_" at its end on every
// platform, judged by the part before the first dot, so "aux.tar.gz" gives "aux.tar_". Backslashes
// and drive letters part a path on Windows only.
TEST(BatchNames, BookFolderNames) {
  const struct {
    std::string_view book, folder;
  } cases[] = {
      {"first.txt", "first"},
      {"dir/a.b.txt", "a.b"},
      {"..txt", "book"},
      {"noext", "noext"},
      {".hidden", "hidden"},
      {"...", "book"},
      {" spaced . txt", "spaced"},
      {"a|b?c*.txt", "a_b_c_"},
      {"Con.txt", "Con_"},
      {"nul", "nul_"},
      {"LPT1.txt", "LPT1_"},
      {"com0.txt", "com0"},
      {"aux.tar.gz", "aux.tar_"},
      {"console.txt", "console"},
      {"Война и мир.txt", "Война и мир"},
      {"Война и мир.fb2.zip", "Война и мир"},
      {"book.FB2.ZIP", "book"},
      {"book.zip", "book"},
      {".fb2.zip", "fb2"},
      {std::string_view("a\x01z.txt"), "a_z"},
      {"-", "stdin"},
#ifdef _WIN32
      {"C:\\books\\war.txt", "war"},
      {"C:war.txt", "war"},
      {"a:b.txt", "b"},
#else
      {"books\\war.txt", "books_war"},
      {"a:b.txt", "a_b"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(BookFolderName(c.book), c.folder) << c.book;
}

TEST(BatchNames, BatchFolderNamesAreUniqueWithoutRegardToCase) {
  // The third book keeps its own capitals but shares the count, hence "FIRST-3". "first-2.txt"
  // then finds its plain name taken by the second book and gets a number of its own, "first-2-2".
  EXPECT_EQ(BatchFolderNames({"a/first.txt", "b/first.txt", "c/FIRST.md", "first-2.txt", "x.txt"}),
            (Args{"first", "first-2", "FIRST-3", "first-2-2", "x"}));
  EXPECT_EQ(BatchFolderNames({"Index.html.txt", "index.html.md", "x.txt"}, {"index.html"}),
            (Args{"Index.html-2", "index.html-3", "x"}))
      << "a reserved name is taken from the start";
}

TEST(BatchNames, BatchFolderNamesFitInOneNameWithTheirNumbers) {
  // `count` is a number of letters, not of bytes: 127 times "Ж" is 254 bytes.
  const auto letters = [](std::string_view letter, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += letter;
    return text;
  };
  // A name may have 255 units, so "-2" leaves 253 for the rest. With 252 letters and " . x" the
  // name has 256: cut to 255 it ends in " . " and is trimmed to the letters, while cut to 253 it
  // keeps one blank, before the "-2".
  const std::string a255 = letters("a", 255), a253 = letters("a", 253), a252 = letters("a", 252);
  // "Ж" is two bytes of UTF-8 and one UTF-16 code unit: 127 of them and "a" make 255 bytes.
  const std::string cyrillic = letters("Ж", 127) + "a", cyrillic255 = letters("Ж", 255);
  const struct {
    // A number is passed over if a book or a reserved name has it, whatever its case. With
    // "Book-3" reserved, the third "book" becomes "book-4"; the book really called "book-4" then
    // has to be "book-4-2", and the next "book" goes on with 5.
    Args books, reserved, folders;
  } cases[] = {
      {{"d1/" + a255, "d2/" + a255, "d3/" + a255}, {}, {a255, a253 + "-2", a253 + "-3"}},
      // A book named like a cut name with its number takes the next number, and so do the
      // books after it.
      {{"d1/" + a255, "d2/" + a255, a253 + "-2", "d3/" + a255}, {}, {a255, a253 + "-2", a253 + "-3", a253 + "-4"}},
      // Too long even alone: the cut leaves no blank or dot at the end, but one may stand
      // before the number.
      {{"d1/" + a252 + " . x.txt", "d2/" + a252 + " . x.txt"}, {}, {a252, a252 + " -2"}},
      {{"books/book-2.txt", "a/book.txt", "b/BOOK.txt", "c/book.txt"}, {}, {"book-2", "book", "BOOK-3", "book-4"}},
      {{"a/book.txt", "b/book.txt", "c/book.txt", "book-4.txt", "d/book.txt"},
       {"Book-3"},
       {"book", "book-2", "book-4", "book-4-2", "book-5"}},
#ifdef _WIN32
      {{"d1/" + cyrillic, "d2/" + cyrillic}, {}, {cyrillic, cyrillic + "-2"}},
      {{"d1/" + cyrillic255, "d2/" + cyrillic255}, {}, {cyrillic255, letters("Ж", 253) + "-2"}},
#else
      // The cut to 253 bytes would split a "Ж"; it falls before it.
      {{"d1/" + cyrillic, "d2/" + cyrillic}, {}, {cyrillic, letters("Ж", 126) + "-2"}},
      {{"d1/" + cyrillic255, "d2/" + cyrillic255}, {}, {letters("Ж", 127), letters("Ж", 126) + "-2"}},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(BatchFolderNames(c.books, c.reserved), c.folders) << c.books.back();

  Args books, folders;
  for (int i = 1; i <= 1000; ++i) {
    books.push_back("d" + std::to_string(i) + "/book.txt");
    // The first book keeps the bare name, so numbering starts at 2 and there is no "book-1".
    folders.push_back(i == 1 ? "book" : "book-" + std::to_string(i));
  }
  EXPECT_EQ(BatchFolderNames(books), folders) << "many books of one name number in order";
}

// A title is only shown, so it keeps what a folder name has to change: "a|b", "Con" and ".hidden"
// stay as they are. For standard input, "-", the title is the last part of the output folder,
// without the slash or blanks around it. Where that gives no name, as with ".", "/" or an empty
// folder, it is "stdin".
TEST(BatchNames, BookTitles) {
  const struct {
    std::string_view book, folder, title;
  } cases[] = {
      {"books/Война и мир.txt", "out", "Война и мир"},
      {"books/Война и мир.fb2.zip", "out", "Война и мир"},
      {"a|b.txt", "out", "a|b"},
      {"Con.txt", "out", "Con"},
      {"archive.tar.gz", "out", "archive.tar"},
      {"noext", "out", "noext"},
      {".hidden", "out", ".hidden"},
      {"..txt", "out", "..txt"},
      {"-", "pages/war-and-peace/", "war-and-peace"},
      {"-", " pages ", "pages"},
      {"-", ".", "stdin"},
      {"-", "/", "stdin"},
      {"-", "", "stdin"},
  };
  for (const auto& c : cases) EXPECT_EQ(BookTitle(c.book, c.folder), c.title) << c.book << " in " << c.folder;
}

}  // namespace
}  // namespace folian
