/*
 * Tests the byte conversions between code page 866, KOI8-R and Windows-1251, and the character
 * tables of the single-byte code pages. Vectors() holds the expected bytes of six conversions, and
 * HighBytes() is the input they are compared on. Further tests check that conversions undo each
 * other or equal their two steps. The tables of characters are held against published references
 * and, except on Windows, against iconv, which knows nothing of the expected bytes written here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BookText.h"
#include "Encodings.h"
#include "MemoryReader.h"
#include "PublishedTables.h"
#include "Russiancodetables.h"
#include "TestFiles.h"
#include "Unicode.h"
#include "UnicodeTables.h"
#include "UnicodeText.h"

#ifndef _WIN32
#include <iconv.h>
#endif

namespace folian {
namespace {

using Conversion = std::function<std::string(std::string)>;

// "E1 E2 ..." to bytes.
std::string Hex(const std::vector<const char*>& rows) {
  std::string bytes;
  // A step of 3 passes two digits and the blank after them. At the last pair p[2] is the closing
  // zero, and a step of 2 lands on it: in "E1 E2" p goes from 0 to 3 to 5, the end. Pairs must
  // therefore be parted by exactly one blank.
  for (const char* row : rows)
    for (const char* p = row; *p; p += (p[2] ? 3 : 2))
      bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
  return bytes;
}

// The bytes 0x80 to 0xFF in order, so that the result for byte b stands at index b - 0x80 of a
// converted string.
std::string HighBytes() {
  std::string bytes;
  // The counter is an int, since an unsigned char can never exceed 0xFF and the loop would not
  // end.
  for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
  return bytes;
}

struct Vector {
  const char* name;
  Conversion convert;
  std::string expected;  // the results for the bytes 0x80-0xFF
};

// The expected results of each conversion for 0x80-0xFF, row by row (high nibble 8-F).
const std::vector<Vector>& Vectors() {
  // Built at the first call and kept, so the reference returned stays valid for every test.
  // Position gives the source byte: the first pair of a conversion's first row is its result for
  // 0x80, the first pair of its second row that for 0x90.
  static const std::vector<Vector> vectors = {
      {"DOSToKOI", DOSToKOI,
       Hex({"E1 E2 F7 E7 E4 E5 F6 FA E9 EA EB EC ED EE EF F0", "F2 F3 F4 F5 E6 E8 E3 FE FB FD FF F9 F8 FC E0 F1",
            "C1 C2 D7 C7 C4 C5 D6 DA C9 CA CB CC CD CE CF D0", "90 91 92 81 87 B2 B4 A7 A6 B5 A1 A8 AE AD AC 83",
            "84 89 88 86 80 8A AF B0 AB A5 BB B8 B1 A0 BE B9", "BA B6 B7 AA A9 A2 A4 BD BC 85 82 8D 8C 8E 8F 8B",
            "D2 D3 D4 D5 C6 C8 C3 DE DB DD DF D9 D8 DC C0 D1", "B3 A3 99 98 93 9B 9F 97 9C 95 9E 96 BF 9D 94 9A"})},
      {"DOSToWin", DOSToWin,
       Hex({"C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF", "D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF",
            "E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF", "B0 B1 B2 A6 B4 B5 B6 B7 B8 B9 BA BB BC BD BE AC",
            "C0 C1 C2 C3 C4 86 C6 C7 C8 C9 CA CB CC CD CE CF", "D0 D1 D2 D3 D4 D5 D6 D7 87 D9 DA DB DC DD DE DF",
            "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF", "A8 B8 AA BA AF BF A1 A2 B0 F9 B7 FB B9 A4 FE A0"})},
      {"WinToDOS", WinToDOS,
       Hex({"3F 3F 27 3F 22 3A C5 D8 3F 25 3F 3C 3F 3F 3F 3F", "3F 27 27 22 22 07 2D 2D 3F 54 3F 3E 3F 3F 3F 3F",
            "FF F6 F7 3F FD 3F B3 15 F0 63 F2 3C BF 2D 52 F4", "F8 2B 49 69 3F E7 14 FA F1 FC F3 3E 3F 3F 3F F5",
            "80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F", "90 91 92 93 94 95 96 97 98 99 9A 9B 9C 9D 9E 9F",
            "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF", "E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF"})},
      {"WinToKOI", WinToKOI,
       Hex({"3F 3F 27 3F 22 3A 8A BC 3F 25 3F 3C 3F 3F 3F 3F", "3F 27 27 22 22 07 2D 2D 3F 54 3F 3E 3F 3F 3F 3F",
            "9A 9F 97 3F 9D 3F 81 15 B3 63 99 3C 83 2D 52 93", "9C 2B 49 69 3F DE 14 9E A3 BF 98 3E 3F 3F 3F 9B",
            "E1 E2 F7 E7 E4 E5 F6 FA E9 EA EB EC ED EE EF F0", "F2 F3 F4 F5 E6 E8 E3 FE FB FD FF F9 F8 FC E0 F1",
            "C1 C2 D7 C7 C4 C5 D6 DA C9 CA CB CC CD CE CF D0", "D2 D3 D4 D5 C6 C8 C3 DE DB DD DF D9 D8 DC C0 D1"})},
      {"KOIToDOS", KOIToDOS,
       Hex({"C4 B3 DA BF C0 D9 C3 B4 C2 C1 C5 DF DC DB DD DE", "B0 B1 B2 F4 FE F9 FB F7 F3 F2 FF F5 F8 FD FA F6",
            "CD BA D5 F1 D6 C9 B8 B7 BB D4 D3 C8 BE BD BC C6", "C7 CC B5 F0 B6 B9 D1 D2 CB CF D0 CA D8 D7 CE FC",
            "EE A0 A1 E6 A4 A5 E4 A3 E5 A8 A9 AA AB AC AD AE", "AF EF E0 E1 E2 E3 A6 A2 EC EB A7 E8 ED E9 E7 EA",
            "9E 80 81 96 84 85 94 83 95 88 89 8A 8B 8C 8D 8E", "8F 9F 90 91 92 93 86 82 9C 9B 87 98 9D 99 97 9A"})},
      {"KOIToWin", KOIToWin,
       Hex({"C4 A6 DA AC C0 D9 C3 B4 C2 C1 86 DF DC DB DD DE", "B0 B1 B2 AF FE F9 FB A2 BA AA A0 BF B0 A4 B7 A1",
            "CD BA D5 B8 D6 C9 B8 B7 BB D4 D3 C8 BE BD BC C6", "C7 CC B5 A8 B6 B9 D1 D2 CB CF D0 CA 87 D7 CE B9",
            "FE E0 E1 F6 E4 E5 F4 E3 F5 E8 E9 EA EB EC ED EE", "EF FF F0 F1 F2 F3 E6 E2 FC FB E7 F8 FD F9 F7 FA",
            "DE C0 C1 D6 C4 C5 D4 C3 D5 C8 C9 CA CB CC CD CE", "CF DF D0 D1 D2 D3 C6 C2 DC DB C7 D8 DD D9 D7 DA"})},
  };
  return vectors;
}

TEST(CodeTables, EveryHighByteAsTheTablesSay) {
  for (const Vector& v : Vectors()) {
    // A pair left out of a row would shift all results after it. The test ends here in that case,
    // before the loop reads expected[127].
    ASSERT_EQ(v.expected.size(), 128u) << v.name;
    const std::string got = v.convert(HighBytes());
    for (int i = 0; i < 128; ++i)
      EXPECT_EQ(static_cast<unsigned char>(got[i]), static_cast<unsigned char>(v.expected[i]))
          << v.name << " of byte 0x" << std::hex << 0x80 + i;
  }
}

TEST(CodeTables, AsciiAndZeroBytesStayAndTheArgumentIsUnchanged) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii += static_cast<char>(b);
  // The length 2 is needed, as a string made from the bare literal would end at its zero byte and
  // be empty. That zero lands at index 0x100, after 128 ASCII and 128 high bytes, and the 0x80
  // behind it makes a conversion that stops at a zero come out too short.
  const std::string all = ascii + HighBytes() + std::string("\0\x80", 2);
  for (const Vector& v : Vectors()) {
    EXPECT_EQ(v.convert(ascii), ascii) << v.name;
    EXPECT_EQ(v.convert(""), "") << v.name;
    std::string argument = all;
    const std::string got = v.convert(argument);
    EXPECT_EQ(argument, all) << v.name;
    ASSERT_EQ(got.size(), all.size()) << v.name;
    EXPECT_EQ(got.substr(0, 0x80), ascii) << v.name;
    EXPECT_EQ(got[0x100], '\0') << v.name;
  }
}

TEST(CodeTables, DosAndKoiAreExactInverses) {
  const std::string high = HighBytes();
  // Equality both ways over all 128 bytes means that each conversion is a permutation of the high
  // bytes. WinToDOS could not pass such a test: it gives 3F for several bytes, which nothing can
  // tell apart afterwards.
  EXPECT_EQ(KOIToDOS(DOSToKOI(high)), high);
  EXPECT_EQ(DOSToKOI(KOIToDOS(high)), high);
}

TEST(CodeTables, TwoStepConversionsEqualTheirSteps) {
  const std::string high = HighBytes();
  // For example, 0xC0 becomes 0x80 in WinToDOS and 0x80 becomes 0xE1 in DOSToKOI, the same 0xE1
  // that WinToKOI gives for 0xC0. A change to one of the single steps thus has to be carried into
  // the combined table.
  EXPECT_EQ(WinToKOI(high), DOSToKOI(WinToDOS(high)));
  EXPECT_EQ(KOIToWin(high), DOSToWin(KOIToDOS(high)));
}

TEST(CodeTables, InPlaceFormMatches) {
  std::string text = "Ёлка « » № " + HighBytes();
  // Taken before the call below, which overwrites the bytes of text and leaves no original to
  // convert.
  const std::string expected = WinToKOI(text);
  RecodeInPlace(kWinToKOI, text.data(), text.size());
  EXPECT_EQ(text, expected);
}

// Every single-byte code page of the table of encodings (only those have characters),
// byte by byte, against Python's codecs (PublishedTables.h, which published-tables.py
// makes): each byte's character in the table and the UTF-8 that the XHTML pages get of
// it; and back, the byte at which the table holds that character (each is there once).
TEST(CodeTables, EveryCodePageHoldsTheCharactersOfPythonsCodecs) {
  for (const Encoding encoding : AllEncodings()) {
    const EncodingRow& row = encoding.Row();
    if (row.form != EncodingForm::SingleByte) {
      EXPECT_EQ(row.upper, nullptr) << row.name;
      EXPECT_EQ(row.windowsTable, nullptr) << row.name;
      continue;
    }
    // Both this check and the one on `published` end the whole test, because the loop below reads
    // through the two pointers.
    ASSERT_NE(row.upper, nullptr) << row.name << ": a single-byte code page without its characters";
    const auto* published = std::find_if(std::begin(test::kPublishedTables), std::end(test::kPublishedTables),
                                         [&](const test::PublishedTable& t) { return t.name == row.name; });
    ASSERT_NE(published, std::end(test::kPublishedTables)) << row.name << ": no reference in published-tables.py";
    const std::string high = HighBytes();
    MemoryReader book(high);
    UnicodeText text(book, encoding);
    const std::string decoded = ReadAll(text);
    std::string expected;
    for (int i = 0; i < 128; ++i) {
      const char16_t c = published->characters[i];
      EXPECT_EQ((*row.upper)[i], c) << row.name << " byte 0x" << std::hex << 0x80 + i;
      // std::find stops at the first match, so a character standing twice in the table gives the
      // lower index at its second place and fails there.
      EXPECT_EQ(std::find(row.upper->begin(), row.upper->end(), c) - row.upper->begin(), i)
          << row.name << ": U+" << std::hex << int{c} << " back";
      AppendUtf8(expected, c);
    }
    // The text read back ends with a line break although the input has none, hence the "\r\n"
    // added to the expected characters.
    EXPECT_EQ(decoded, expected + "\r\n") << row.name;
  }
}

#ifndef _WIN32
// The byte that `to` has for the character at `byte` of `from`, if both have it.
int Published(const char* from, const char* to, unsigned char byte) {
  iconv_t cd = iconv_open(to, from);
  // -2 tells an iconv without this pair of code pages from a byte without a counterpart, which
  // gives -1. A converted byte is 0 to 255 and can't be taken for either.
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  char in[1] = {static_cast<char>(byte)};
  // Room for more than one byte, so that a longer result is written out and then turned down by
  // its length.
  char out[8];
  char* inp = in;
  char* outp = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  // Closed before the result is judged, so that no way out leaves the descriptor open.
  iconv_close(cd);
  return r == static_cast<std::size_t>(-1) || outp - out != 1 ? -1 : static_cast<unsigned char>(out[0]);
}

// Independent of the tables above: every character that both code pages hold is mapped
// as the published code pages map it (glibc's iconv), but for © in WinToKOI. KOIToWin
// goes through code page 866 and so makes no such promise.
TEST(CodeTables, SharedCharactersMapAsPublished) {
  struct Case {
    const char* name;
    Conversion convert;
    const char* from;
    const char* to;
    int shared;  // characters that both code pages hold
  } cases[] = {
      {"DOSToKOI", DOSToKOI, "CP866", "KOI8-R", 120}, {"DOSToWin", DOSToWin, "CP866", "CP1251", 77},
      {"WinToDOS", WinToDOS, "CP1251", "CP866", 77},  {"WinToKOI", WinToKOI, "CP1251", "KOI8-R", 70},
      {"KOIToDOS", KOIToDOS, "KOI8-R", "CP866", 120},
  };
  for (const Case& c : cases) {
    // Any byte would do for this probe, as -2 is returned before the byte is looked at.
    ASSERT_NE(Published(c.from, c.to, 0xC0), -2) << "iconv lacks " << c.from << " or " << c.to;
    int shared = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
      const int published = Published(c.from, c.to, static_cast<unsigned char>(b));
      // Without a counterpart there is no published answer. What the conversion puts in its place
      // is checked against Vectors() alone.
      if (published < 0) continue;
      // Counted before the exception for ©, which is therefore one of the 70 of WinToKOI. The
      // total keeps the test from passing with few or no comparisons, should iconv turn bytes
      // down.
      ++shared;
      const int got = static_cast<unsigned char>(c.convert(std::string(1, static_cast<char>(b)))[0]);
      // c.name is a pointer; without the std::string, == would compare addresses.
      if (std::string(c.name) == "WinToKOI" && b == 0xA9) {
        EXPECT_EQ(got, 0x63) << "© becomes c";
        continue;
      }
      EXPECT_EQ(got, published) << c.name << " of byte 0x" << std::hex << b;
    }
    EXPECT_EQ(shared, c.shared) << c.name;
  }
}

// The character of `byte` in the code page `from` as published (glibc's iconv); -1 for
// a byte that it leaves unassigned.
long PublishedCharacter(const char* from, unsigned char byte) {
  // With the byte order named, iconv writes no byte order mark, and one character fills exactly
  // the four bytes of out.
  iconv_t cd = iconv_open("UTF-32BE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4];
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = sizeof out;
  const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || outLeft != 0) return -1;
  // Highest byte first, each widened to long before its shift: 00 00 04 10 gives 0x410.
  return (long{out[0]} << 24) | (long{out[1]} << 16) | (long{out[2]} << 8) | long{out[3]};
}

TEST(CodeTables, UpperHalvesHoldThePublishedCharacters) {
  const struct {
    const char* name;
    const UpperHalfTable& table;
  } cases[] = {{"CP1251", kWindows1251Upper}, {"CP866", kCP866Upper}, {"KOI8-R", kKOI8RUpper}};
  for (const auto& c : cases) {
    ASSERT_NE(PublishedCharacter(c.name, 0xC0), -2) << "iconv lacks " << c.name;
    for (int b = 0x80; b <= 0xFF; ++b) {
      const long published = PublishedCharacter(c.name, static_cast<unsigned char>(b));
      // A byte that the code page leaves unassigned, such as 0x98 of Windows-1251, has to stand as
      // U+FFFD in the table.
      EXPECT_EQ(long{c.table[b - 0x80]}, published < 0 ? 0xFFFD : published) << c.name << " byte 0x" << std::hex << b;
    }
  }
}
#endif

}  // namespace
}  // namespace folian
