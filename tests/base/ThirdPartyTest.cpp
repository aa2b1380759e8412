// Expat, zlib and minizip as every build links them (cmake/Dependencies.cmake), each used
// for real, so that a library missing, mismatched or miscompiled fails here.
#include <expat.h>
#include <gtest/gtest.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

// An encoding Expat does not know, as a reader hands it over: ASCII as it is and the
// one letter the document holds, 0xC0, as Windows-1251 has it (А, U+0410).
int OneLetterOfWindows1251(void* seen, const XML_Char* name, XML_Encoding* info) {
  *static_cast<std::string*>(seen) = name;
  // In Expat's map -1 marks a byte as invalid, so a high byte other than 0xC0 would fail the
  // parse.
  for (int byte = 0; byte < 256; ++byte) info->map[byte] = byte < 0x80 ? byte : -1;
  info->map[0xC0] = 0x0410;
  info->data = nullptr;
  // Expat calls convert only for multi-byte sequences, and this map announces none.
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

TEST(ThirdPartyTest, ExpatReadsADeclaredEncodingThroughTheUnknownEncodingHandler) {
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
      "<book>\n"
      "<p>\xC0</p></book>";
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
  ASSERT_NE(parser, nullptr);
  std::string encoding;
  // The handler has a data pointer of its own, apart from the parser's user data, so the
  // encoding's name and the text land in two different strings.
  XML_SetUnknownEncodingHandler(parser.get(), OneLetterOfWindows1251, &encoding);
  std::string text;
  XML_SetUserData(parser.get(), &text);
  // Expat may hand over one run of text in several calls, so the pieces are appended.
  XML_SetCharacterDataHandler(parser.get(), [](void* out, const XML_Char* s, int length) {
    static_cast<std::string*>(out)->append(s, static_cast<std::size_t>(length));
  });
  ASSERT_EQ(XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE), XML_STATUS_OK)
      << XML_ErrorString(XML_GetErrorCode(parser.get()));
  EXPECT_EQ(encoding, "windows-1251");
  // The line feed between the book and p tags is character data too; the one after the declaration
  // lies outside the root element and isn't reported. 0xC0 comes out as U+0410, D0 90 in UTF-8.
  EXPECT_EQ(text, "\n\xD0\x90");
}

TEST(ThirdPartyTest, ZlibInflatesWhatItDeflated) {
  std::string text;
  for (int chapter = 1; chapter <= 100; ++chapter) text += "Глава " + std::to_string(chapter) + ". Текст главы.\n";
  // Goes in as the buffer's capacity, the worst case for this input, and compress2 sets it to the
  // length really written.
  uLongf packed_size = compressBound(text.size());
  std::vector<Bytef> packed(packed_size);
  ASSERT_EQ(compress2(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9), Z_OK);
  EXPECT_LT(packed_size, text.size() / 4);
  std::string back(text.size(), '\0');
  uLongf back_size = back.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &back_size, packed.data(), packed_size), Z_OK);
  EXPECT_EQ(back_size, text.size());
  EXPECT_EQ(back, text);
}

TEST(ThirdPartyTest, MinizipReadsBackTheEntryOfAZipItWrote) {
  folian::test::TempDir dir;
  const std::string path = dir / "book.zip";
  std::string book = "<FictionBook>";
  for (int i = 0; i < 50; ++i) book += "<p>Строка книги.</p>";
  book += "</FictionBook>";

  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(
      zipOpenNewFileInZip(zip, "book.fb2", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION),
      ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zip, book.data(), static_cast<unsigned>(book.size())), ZIP_OK);
  ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  // Closing writes the central directory, without which unzOpen could not find the entries, so it
  // must come before the reading half.
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);

  // Declared after the folder, so the archive is closed before the folder object goes.
  std::unique_ptr<void, decltype(&unzClose)> unzip(unzOpen(path.c_str()), unzClose);
  ASSERT_NE(unzip, nullptr);
  ASSERT_EQ(unzLocateFile(unzip.get(), "book.fb2", 0), UNZ_OK);
  unz_file_info info;
  ASSERT_EQ(unzGetCurrentFileInfo(unzip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
  EXPECT_EQ(info.compression_method, static_cast<uLong>(Z_DEFLATED));
  EXPECT_EQ(info.uncompressed_size, book.size());
  EXPECT_LT(info.compressed_size, book.size() / 4);
  ASSERT_EQ(unzOpenCurrentFile(unzip.get()), UNZ_OK);
  // One byte more than the book, so that an entry that is too long shows as a larger count from
  // the read instead of being cut to the expected size.
  std::string back(book.size() + 1, '\0');
  const int read = unzReadCurrentFile(unzip.get(), back.data(), static_cast<unsigned>(back.size()));
  // Closing the entry read to its end checks its CRC.
  EXPECT_EQ(unzCloseCurrentFile(unzip.get()), UNZ_OK);
  ASSERT_EQ(read, static_cast<int>(book.size()));
  back.resize(book.size());
  EXPECT_EQ(back, book);
}

}  // namespace
