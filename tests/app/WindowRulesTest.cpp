/*
 * Checks the text and number rules behind the window: its title, the error text, the file and
 * folder boxes and its centred position. Most tests walk a table of inputs and expected results,
 * and name the failing input in the message. The rules are called directly, with no window or
 * registry. The file lookup is passed in as a function, so those cases do not depend on the disk.
 */
#include "WindowRules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace folian::app {
namespace {

// Only periods after the last backslash count: "C:\x.y\FOLIAN" keeps its whole name, while
// "my.books.exe" stops at "my". The Cyrillic and umlaut rows fail if only ASCII letters change
// case.
TEST(ApplicationTitle, IsTheFileNameBeforeItsFirstPeriodWithTheRestInLowerCase) {
  struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"C:\\Program Files\\MyBooks.EXE", "Mybooks"},
      {"C:\\x\\my.books.exe", "my"},
      {"Folian.exe", "Folian"},
      {"C:\\x.y\\FOLIAN", "Folian"},
      {"C:\\x\\.hidden.exe", ""},
      {"C:\\Книги\\КНИГА.EXE", "Книга"},
      {"C:\\x\\ЁЖ.exe", "Ёж"},
      {"C:\\x\\ÄÖÜ.exe", "Äöü"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplicationTitle(c.path), c.title) << c.path;
}

// The last character's code decides. Space, "!", quote, ")", comma and "-" lie below the period
// (0x2E) and get none; digits, letters, ":" and "?" lie above it.
TEST(WithPeriod, AddsAPeriodAfterCharactersAboveThePeriod) {
  struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Cannot open file C:\\book.txt", "Cannot open file C:\\book.txt."},
      {"Error 42", "Error 42."},
      {"Ошибка", "Ошибка."},
      {"Drive A:", "Drive A:."},
      {"Really?", "Really?."},
      {"Stream write error.", "Stream write error."},
      {"Stop!", "Stop!"},
      {"trailing space ", "trailing space "},
      {"(bracketed)", "(bracketed)"},
      {"a, b,", "a, b,"},
      {"dash -", "dash -"},
      {"quoted \"x\"", "quoted \"x\""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithPeriod(c.message), c.shown) << c.message;
}

TEST(FileNameFromText, IsTheTextWhenItNamesAFileElseTheFirstCommandLineItem) {
  const std::set<std::string> files = {"C:\\My Books\\war and peace.txt", "C:\\book.txt"};
  auto exists = [&](const std::string& path) { return files.count(path) > 0; };
  // The whole text is looked up first, so an existing path may hold spaces unquoted; a missing one
  // is cut at its first space. Quotes keep spaces together and are dropped, even in mid-item, and
  // an unclosed quote runs to the end.
  struct {
    const char* text;
    const char* fileName;
  } cases[] = {
      {"C:\\My Books\\war and peace.txt", "C:\\My Books\\war and peace.txt"},
      {"C:\\Missing Folder\\book.txt", "C:\\Missing"},
      {"\"C:\\My Books\\war and peace.txt\"", "C:\\My Books\\war and peace.txt"},
      {"\"C:\\unclosed quote\\b.txt", "C:\\unclosed quote\\b.txt"},
      {"C:\\book.txt", "C:\\book.txt"},
      {"  \t C:\\book.txt  ", "C:\\book.txt"},
      {"\"\" \"\"C:\\x.txt", "C:\\x.txt"},
      {"C:\\\"a b\"\\c.txt rest", "C:\\a b\\c.txt"},
      {"\"\"", ""},
      {"D:\\Книги\\Война и мир.txt", "D:\\Книги\\Война"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameFromText(c.text, exists), c.fileName) << c.text;
}

TEST(FileNameFromText, TakesALongFirstItemWhole) {
  // 1007 characters, well beyond MAX_PATH (260), so a fixed path buffer would cut it.
  const std::string item = "C:\\" + std::string(1000, 'a') + ".txt";
  EXPECT_EQ(FileNameFromText(item + " tail", [](const std::string&) { return false; }), item);
}

TEST(FolderPart, RunsUpToTheLastBackslashOrColon) {
  struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\books\\a.txt", "C:\\books\\"},       {"C:a.txt", "C:"}, {"C:\\", "C:\\"}, {"a.txt", ""}, {"", ""},
      {"\\\\srv\\share\\x", "\\\\srv\\share\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
}

TEST(IsValidFileName, RefusesEmptyNamesAndTheReservedCharacters) {
  // Colon and backslash must pass, since whole paths are checked.
  EXPECT_TRUE(IsValidFileName("C:\\books\\a b.txt"));
  for (const char* bad : {"", "a<b", "a>b", "a\"b", "a[b", "a]b", "a|b"}) EXPECT_FALSE(IsValidFileName(bad)) << bad;
}

TEST(QuotedIfSpaced, QuotesAPathWithASpaceUnlessItIsQuotedAlready) {
  EXPECT_EQ(QuotedIfSpaced("C:\\My Books\\a.txt"), "\"C:\\My Books\\a.txt\"");
  EXPECT_EQ(QuotedIfSpaced("C:\\books\\a.txt"), "C:\\books\\a.txt");
  // An opening quote alone counts as quoted.
  EXPECT_EQ(QuotedIfSpaced("\"C:\\My Books\\a.txt"), "\"C:\\My Books\\a.txt");
}

TEST(WithoutTrailingBackslash, KeepsItOnlyAtADriveRoot) {
  EXPECT_EQ(WithoutTrailingBackslash("C:\\"), "C:\\");
  EXPECT_EQ(WithoutTrailingBackslash("C:\\out\\"), "C:\\out");
  EXPECT_EQ(WithoutTrailingBackslash("C:\\out"), "C:\\out");
  EXPECT_EQ(WithoutTrailingBackslash("\\"), "\\");
}

TEST(CentredOrigin, TruncatesAndNeverGoesNegative) {
  // (1024 - 341) / 2 = 341.5, cut to 341.
  EXPECT_EQ(CentredOrigin(1024, 341), 341);
  EXPECT_EQ(CentredOrigin(768, 247), 260);
  // (100 - 300) / 2 = -100, raised to 0.
  EXPECT_EQ(CentredOrigin(100, 300), 0);
}

}  // namespace
}  // namespace folian::app
