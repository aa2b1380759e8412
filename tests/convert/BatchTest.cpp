#include "Batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folian {
namespace {

using Args = std::vector<std::string>;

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
  EXPECT_EQ(BatchFolderNames({"a/first.txt", "b/first.txt", "c/FIRST.md", "first-2.txt", "x.txt"}),
            (Args{"first", "first-2", "FIRST-3", "first-2-2", "x"}));
  EXPECT_EQ(BatchFolderNames({"Index.html.txt", "index.html.md", "x.txt"}, {"index.html"}),
            (Args{"Index.html-2", "index.html-3", "x"}))
      << "a reserved name is taken from the start";
}

TEST(BatchNames, BatchFolderNamesFitInOneNameWithTheirNumbers) {
  const auto letters = [](std::string_view letter, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += letter;
    return text;
  };
  const std::string a255 = letters("a", 255), a253 = letters("a", 253), a252 = letters("a", 252);
  // "Ж" is two bytes of UTF-8 and one UTF-16 code unit: 127 of them and "a" make 255 bytes.
  const std::string cyrillic = letters("Ж", 127) + "a", cyrillic255 = letters("Ж", 255);
  const struct {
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
    folders.push_back(i == 1 ? "book" : "book-" + std::to_string(i));
  }
  EXPECT_EQ(BatchFolderNames(books), folders) << "many books of one name number in order";
}

TEST(BatchNames, BookTitles) {
  const struct {
    std::string_view book, folder, title;
  } cases[] = {
      {"books/Война и мир.txt", "out", "Война и мир"},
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
