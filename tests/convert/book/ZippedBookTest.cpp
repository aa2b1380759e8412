/*
 * Checks reading a FictionBook out of a zip archive, against archives built on the spot in a
 * temporary directory. MakeZip writes a sound archive to disk and hands back its bytes, Patched or
 * a plain cut turns those bytes into a bad one, and ReadThrough opens the file and drains the
 * book. The bad cases are compared by their whole message, so a change of wording in the reader
 * shows up here.
 */
#include "ZippedBook.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "Exceptions.h"
#include "Os.h"
#include "TestFiles.h"

namespace folian {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A zip archive of `entries` (name, bytes), deflated or stored, by minizip's writer.
std::string MakeZip(const std::string& path, const Entries& entries, int method = Z_DEFLATED) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  EXPECT_NE(zip, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    EXPECT_EQ(zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, 6), ZIP_OK);
    EXPECT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
    EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  // The central directory is written on closing, so the file can be read back only after this.
  EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
  return test::ReadBytes(path);
}

// Sets a little-endian field of every local and central header of `zip`: its flags, its
// method or its CRC (`local` and `central` are the field's offsets in each header).
std::string Patched(std::string zip, std::size_t local, std::size_t central, std::uint32_t value, int bytes) {
  // The value goes in low byte first: 12 over two bytes becomes 0C 00. Both copies of the field
  // are set, so the local and central headers still agree.
  for (const auto& [signature, at] :
       {std::pair{std::string("PK\3\4"), local}, std::pair{std::string("PK\1\2"), central}})
    for (std::size_t p = zip.find(signature); p != std::string::npos; p = zip.find(signature, p + 4))
      for (int k = 0; k < bytes; ++k) zip[p + at + static_cast<std::size_t>(k)] = static_cast<char>(value >> (8 * k));
  return zip;
}

std::string ReadThrough(const std::string& path) {
  // Declared before the book, so it is destroyed after it.
  os::InputFile file(path);
  ZippedBook book(file, "book.fb2.zip");
  // The test book is 48,890 bytes, so it takes many pieces of 1000 to read; a read of 0 bytes ends
  // the loop.
  std::string text, piece(1000, '\0');
  while (const std::size_t n = book.Read(piece.data(), piece.size())) text.append(piece, 0, n);
  return text;
}

TEST(ZippedBook, ReadsTheOneFictionBookOfAnArchiveAndNamesWhatItCannot) {
  test::TempDir dir;
  std::string fb2;
  for (int i = 0; i < 2000; ++i) fb2 += "<p>Строка " + std::to_string(i) + "</p>\n";
  const std::string path = dir / "book.fb2.zip";
  // Beside the book: macOS's copies of it and a note, which are no books.
  const Entries withMacCopies = {
      {"__MACOSX/book.fb2", "x"}, {"folder/._book.fb2", "x"}, {"readme.txt", "hello"}, {"folder/Book.FB2", fb2}};
  // Method 0 stores the bytes as they are.
  for (const int method : {Z_DEFLATED, 0}) {
    MakeZip(path, withMacCopies, method);
    EXPECT_EQ(ReadThrough(path), fb2) << "method " << method;
    os::InputFile file(path);
    ZippedBook book(file, "book.fb2.zip");
    // The upper-case extension counts as .fb2 too, and the name keeps its folder.
    EXPECT_EQ(book.EntryName(), "folder/Book.FB2");
    std::string start(10, '\0');
    book.Read(start.data(), start.size());
    book.Rewind();
    std::string again(10, '\0');
    book.Read(again.data(), again.size());
    EXPECT_EQ(again, fb2.substr(0, 10)) << "a rewind reads the entry from its start";
  }

  const std::string one = MakeZip(path, {{"book.fb2", fb2}});
  // Header offsets are given as local, then central: flags at 6 and 8, where bit 0 marks
  // encryption, method at 8 and 10, CRC at 14 and 16. The archive cut in half loses its central
  // directory, which stands at the end.
  const struct {
    const char* what;
    std::string zip;
    std::string error;
  } bad[] = {
      {"no book", MakeZip(dir / "n.zip", {{"book.txt", "text"}}),
       "book.fb2.zip: the zip archive holds no FictionBook (.fb2)"},
      {"two books", MakeZip(dir / "t.zip", {{"a.fb2", fb2}, {"b.fb2", fb2}}),
       "book.fb2.zip: the zip archive holds more than one FictionBook: a.fb2, b.fb2"},
      {"encrypted", Patched(one, 6, 8, 1, 2), "book.fb2.zip: book.fb2 is encrypted, which is not read"},
      {"bzip2", Patched(one, 8, 10, 12, 2), "book.fb2.zip: book.fb2 is compressed by a method that is not read (12)"},
      {"a wrong CRC", Patched(one, 14, 16, 0x12345678, 4),
       "book.fb2.zip: book.fb2 in the zip archive is damaged (its CRC)"},
      {"cut short", one.substr(0, one.size() / 2), "book.fb2.zip: the zip archive is broken"},
      {"no archive", "PK\3\4 and nothing else", "book.fb2.zip: the zip archive is broken"},
  };
  for (const auto& c : bad) {
    test::WriteBytes(path, c.zip);
    try {
      // Opening and reading are both inside the try, so the error may come from either.
      ReadThrough(path);
      ADD_FAILURE() << c.what << ": read";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.error) << c.what;
    }
  }
}

TEST(ZippedBook, AnArchiveIsToldByItsFirstBytes) {
  // An end record alone, PK 5 6, is not taken for an archive, nor is a file shorter than the four
  // signature bytes.
  for (const auto& [bytes, zip] :
       {std::pair{std::string("PK\3\4rest"), true}, std::pair{std::string("PK\5\6"), false},
        std::pair{std::string("<FictionBook/>"), false}, std::pair{std::string("PK"), false}}) {
    test::TempDir dir;
    test::WriteBytes(dir / "f", bytes);
    os::InputFile file(dir / "f");
    EXPECT_EQ(IsZipArchive(file), zip) << bytes;
    // The check must leave the file at its start, or whoever reads it next would miss the first
    // bytes.
    char first = 0;
    EXPECT_EQ(file.Read(&first, 1), 1u);
    EXPECT_EQ(first, bytes[0]) << "rewound";
  }
}

}  // namespace
}  // namespace folian
