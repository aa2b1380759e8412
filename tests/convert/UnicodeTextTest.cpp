/*
 * Checks that UnicodeText turns book bytes in any of the encodings into UTF-8 with lines joined by
 * CR LF, and that neither the text, its counted length nor a reported fault depends on how the
 * source is split or how small the reads are. Expected results come from a second route where
 * there is one: the code page tables applied to JoinLines for single-byte text, UTF8Reader for
 * fault offsets, and the UTF-8 path for UTF-16. The helpers at the top build those expectations
 * and read a text through once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "BookText.h"
#include "MemoryReader.h"
#include "Utf8Reader.h"
#include "Unicode.h"
#include "UnicodeText.h"
#include "TestFiles.h"

namespace folian {
namespace {

using namespace std::string_literals;

// Counts the bytes that are not continuation bytes (10xxxxxx), which equals the number of
// characters only if the text is well-formed. The mask drops the sign bits, so a negative char
// does no harm.
std::size_t CodePoints(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Whether `utf8` is whole, well-formed characters.
bool WholeCharacters(std::string_view utf8) {
  while (!utf8.empty()) {
    const std::size_t size = WellFormedUtf8Length(utf8);
    // Zero means that no whole character starts here; going on would remove nothing and loop for
    // ever.
    if (size == 0) return false;
    utf8.remove_prefix(size);
  }
  return true;
}

// Reads the text with its length counted beforehand, the third constructor argument, and checks
// that count against the characters that really come out, so each test using this helper covers
// Length() as well.
std::string Unicode(Encoding encoding, std::string_view bytes, std::size_t piece = 1 << 20,
                    Utf8Source form = Utf8Source::File) {
  MemoryReader memory(bytes);
  PieceReader source(memory, piece);
  UnicodeText text(source, encoding, true, form);
  const std::string all = ReadAll(text);
  EXPECT_EQ(text.Length(), CodePoints(all)) << testing::PrintToString(bytes);
  return all;
}

// What a single-byte text is by the tables: every byte's character in UTF-8.
std::string ByTable(Encoding encoding, std::string_view bytes) {
  // Works only for encodings that have a table, as UpperHalf is null for UTF-8. The byte must be
  // unsigned before the lookup: 0xC0 then picks entry 0x40, where a negative char would pass for
  // ASCII or index outside the table.
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    AppendUtf8(out, b < 0x80 ? b : (*UpperHalf(encoding))[b - 0x80]);
  }
  return out;
}

// A book of every byte but NUL, in a scrambled order, with line ends of every kind.
std::string EveryByteBook() {
  std::string book;
  // 97 and 255 have no common factor, so each round meets every value from 1 to 255 once: 1, 98,
  // 195, 37 and so on. The round only shifts the starting point, which changes what stands at a
  // given offset.
  for (unsigned round = 0; round < 3; ++round)
    for (unsigned i = 0; i < 255; ++i) book += static_cast<char>(1 + (i * 97 + round * 31) % 255);
  return book + "\r\n\n\r\rlast line";
}

TEST(UnicodeText, TablesGiveTheStandardCharacters) {
  struct {
    Encoding encoding;
    unsigned char byte;
    char32_t character;
  } cases[] = {
      {Encoding::Windows1251, 0xC0, U'А'},
      {Encoding::Windows1251, 0xFF, U'я'},
      {Encoding::Windows1251, 0xA8, U'Ё'},
      {Encoding::Windows1251, 0xB8, U'ё'},
      {Encoding::Windows1251, 0xAB, U'«'},
      {Encoding::Windows1251, 0x97, U'—'},
      {Encoding::Windows1251, 0xB9, U'№'},
      {Encoding::Windows1251, 0x88, U'€'},
      {Encoding::Windows1251, 0x98, U'\uFFFD'},  // unassigned
      {Encoding::CP866, 0x80, U'А'},
      {Encoding::CP866, 0xAF, U'п'},
      {Encoding::CP866, 0xE0, U'р'},
      {Encoding::CP866, 0xF0, U'Ё'},
      {Encoding::CP866, 0xFC, U'№'},
      {Encoding::CP866, 0xB0, U'░'},
      {Encoding::CP866, 0xFF, U'\u00A0'},
      {Encoding::KOI8R, 0xC1, U'а'},
      {Encoding::KOI8R, 0xE1, U'А'},
      {Encoding::KOI8R, 0xFF, U'Ъ'},
      {Encoding::KOI8R, 0xB3, U'Ё'},
      {Encoding::KOI8R, 0xA3, U'ё'},
      {Encoding::KOI8R, 0x9A, U'\u00A0'},
      {Encoding::KOI8R, 0xBF, U'©'},
      {Encoding::KOI8R, 0x80, U'─'},
      {Encoding::KOI8U, 0xA6, U'і'},
      {Encoding::KOI8U, 0xB7, U'Ї'},
      {Encoding::KOI8U, 0xBD, U'Ґ'},
      {Encoding::KOI8U, 0xC1, U'а'},
      {Encoding::ISO88595, 0xB0, U'А'},
      {Encoding::ISO88595, 0xEF, U'я'},
      {Encoding::ISO88595, 0xF0, U'№'},
      {Encoding::ISO88595, 0x80, U'\u0080'},
      {Encoding::MacCyrillic, 0x80, U'А'},
      {Encoding::MacCyrillic, 0xDF, U'я'},
      {Encoding::MacCyrillic, 0xDD, U'Ё'},
      {Encoding::MacCyrillic, 0xFF, U'€'},
  };
  for (const auto& c : cases) {
    // Stops the test before a null table is dereferenced on the next line.
    ASSERT_NE(UpperHalf(c.encoding), nullptr);
    EXPECT_EQ(static_cast<char32_t>((*UpperHalf(c.encoding))[c.byte - 0x80]), c.character)
        << EncodingName(c.encoding) << " byte " << int{c.byte};
  }
  EXPECT_EQ(UpperHalf(Encoding::UTF8), nullptr);
  // Each table gives 128 different characters; only Windows-1251's unassigned 0x98 is
  // U+FFFD.
  for (const Encoding encoding : AllEncodings()) {
    if (!UpperHalf(encoding)) continue;
    // This is a copy, so sorting leaves the real table in order. Once sorted, equal characters are
    // neighbours and adjacent_find sees any repeat.
    auto sorted = *UpperHalf(encoding);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << EncodingName(encoding);
    EXPECT_EQ(std::count(sorted.begin(), sorted.end(), u'\uFFFD'), encoding == Encoding::Windows1251 ? 1 : 0);
  }
}

TEST(UnicodeText, LinesAreJoinedAsOnTheWmlPages) {
  const std::string books[] = {
      "",
      "\0abc"s,
      "abc",
      "abc\r\n",
      "a\rb\r",
      "a\nb",
      "a\n\rb",
      "a\r\n\r\nb",
      "\r\n",
      "\n\n",
      "a\r\r\nb",
      "ab\0cd\r\nef"s,
      "ab\r\0cd"s,
      "\xC0\xE1\xE2\r\n\xFF",
      EveryByteBook(),
  };
  for (const Encoding encoding : AllEncodings()) {
    if (!UpperHalf(encoding)) continue;
    for (const std::string& book : books) {
      // Lines are joined before decoding, which gives the same text because CR, LF and NUL are
      // ASCII bytes that no table touches.
      const std::string expected = ByTable(encoding, JoinLines(book));
      EXPECT_EQ(Unicode(encoding, book), expected) << EncodingName(encoding) << " " << testing::PrintToString(book);
      // Pieces of 3 put some CR LF pairs across two reads of the source, where a CR must wait for
      // the next piece before the line end is known.
      EXPECT_EQ(Unicode(encoding, book, 3), expected) << "read in pieces of 3";
      // In its own code page, for a pass that only looks at it: the joined bytes as they
      // are, then UTF-8 again.
      MemoryReader memory(book);
      UnicodeText text(memory, encoding);
      text.ReadInCodePage(true);
      EXPECT_EQ(ReadAll(text, 3), JoinLines(book)) << EncodingName(encoding) << " in its code page";
      // The mode is switched back only after the rewind, so the second pass starts from the first
      // byte and gives the entire text in UTF-8.
      text.Rewind();
      text.ReadInCodePage(false);
      EXPECT_EQ(ReadAll(text), expected);
    }
  }
}

TEST(UnicodeText, Utf8IsJoinedAsItIsWithoutAByteOrderMarkAtTheStart) {
  struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF\n", "\r\n"},
      {"\xEF\xBB\xBF\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0\rx", "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0\r\nx\r\n"},
      {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF\r\n"},  // inside the text it is a character
      {"\xF0\x9F\x98\x80 \xE2\x80\x94\n\r\xEF\xBF\xBE", "\xF0\x9F\x98\x80 \xE2\x80\x94\r\n\r\n\xEF\xBF\xBE\r\n"},
      {"ok\0\xFF\xFE"s, "ok\r\n"},  // what follows a NUL byte is never looked at
  };
  for (const auto& c : cases) {
    // A piece of 1 splits each multi-byte character, the byte order mark and CR LF alike, so all
    // of them must be put together across reads.
    for (const std::size_t piece : {1, 2, 3, 5, 4096}) {
      EXPECT_EQ(Unicode(Encoding::UTF8, c.bytes, piece), c.text)
          << testing::PrintToString(c.bytes) << " piece " << piece;
      // A parser's well-formed text, not checked again, is cut at whole characters all the same.
      if (c.bytes.find('\0') == std::string::npos) {
        EXPECT_EQ(Unicode(Encoding::UTF8, c.bytes, piece, Utf8Source::WellFormed), c.text)
            << testing::PrintToString(c.bytes) << " piece " << piece << ", well-formed";
      }
    }
    // Not counted first: read through, it is counted on the way.
    MemoryReader memory(c.bytes);
    UnicodeText text(memory, Encoding::UTF8, false);
    EXPECT_FALSE(text.LengthKnown());
    EXPECT_EQ(ReadAll(text, 5), c.text);
    // The length must become known even for a text that comes out empty, such as a lone byte order
    // mark, where it is 0.
    ASSERT_TRUE(text.LengthKnown()) << testing::PrintToString(c.bytes);
    EXPECT_EQ(text.Length(), std::count_if(c.text.begin(), c.text.end(),
                                           [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }));
  }
}

TEST(UnicodeText, Utf16GivesTheTextOfTheSameBookInUtf8) {
  struct {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"\uFEFF", "\xEF\xBB\xBF"},
      {u"\uFEFFЁлка\rx\r\n", "\xEF\xBB\xBFЁлка\rx\r\n"},
      {u"😀 — \U0010FFFD\n\r\uFFFE", "😀 — \U0010FFFD\n\r\xEF\xBF\xBE"},
      {u"a\uFEFF\uFEFF", "a\xEF\xBB\xBF\xEF\xBB\xBF"},  // inside the text it is a character
      {u"ok\0\xDC00"s, "ok\0\xFF"s},                    // nothing after U+0000 is looked at
  };
  for (const auto& c : cases) {
    // The UTF-8 path supplies the expected text, so mark removal and line joining have to agree
    // between the two encodings.
    const std::string expected = Unicode(Encoding::UTF8, c.utf8);
    for (const bool bigEndian : {false, true}) {
      if (bigEndian && !c.utf16.starts_with(u'\uFEFF')) continue;  // big-endian takes the mark
      // Odd pieces split the two-byte units, and with them surrogate pairs.
      for (const std::size_t piece : {1, 3, 4096}) {
        EXPECT_EQ(Unicode(Encoding::UTF16, Utf16(c.utf16, bigEndian), piece), expected)
            << testing::PrintToString(c.utf8) << (bigEndian ? " big-endian" : "") << " piece " << piece;
      }
    }
  }
  const std::string cut = Utf16(u"\uFEFFЖ\xD83D");  // a high surrogate at the end
  MemoryReader source(cut);
  try {
    UnicodeText text(source, Encoding::UTF16);
    ADD_FAILURE() << "no failure";
  } catch (const EMalformedUTF16& e) {
    // The offset counts source bytes, the mark included: two for U+FEFF and two for the letter put
    // the unpaired surrogate at 4. It is thrown while constructing, since the text is counted
    // there.
    EXPECT_EQ(e.Offset(), 4u);
  }
}

TEST(UnicodeText, MalformedUtf8IsReportedAtTheOffsetThatUtf8ReaderGives) {
  // Long runs of "Ж" put the faults inside blocks of sixteen bytes, at odd and even places.
  std::string zh;
  // Twelve letters make 24 bytes, so a fault after them lies at 24, in the middle of the second
  // block; a leading "x" moves it to 25.
  for (int i = 0; i < 12; ++i) zh += "\xD0\x96";
  const std::string cases[] = {
      "\x80",
      "ab\xC0\xAF",
      "abc\xC2",
      "\xE0\x9F\x80",
      "x\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "\xF5",
      "\xEF\xBB",
      "\xD0\x9F\xD1",
      "\xF0\x9F\x98 ",
      "line\r\n\xFF\r\n",
      "\xEF\xBB\xBF\xFE",
      "long line of text \xE2\x80\xE2\x80\x94",
      zh + "\x96" + zh,
      "x" + zh + "\x96" + zh,
      zh + "\xD0" + "abc" + zh,
      "x" + zh + "\xC1\x81" + zh,
      zh + "\xED\xA0\x80" + zh,
      zh + zh + "\xD0",
      "x" + zh + "\xD1\xC0" + zh,
      zh + "\xC0" + "A" + zh,
      "x" + zh + "\xE2" + "A" + zh,
      zh + "\xFF" + zh,
  };
  for (const std::string& bytes : cases) {
    // UTF8Reader sets the offset, so the two readers cannot drift apart unnoticed.
    std::uint64_t expected = 0;
    {
      MemoryReader source(bytes);
      UTF8Reader reference(source);
      try {
        ReadAll(reference);
        ADD_FAILURE() << "UTF8Reader takes " << testing::PrintToString(bytes);
      } catch (const EMalformedUTF8& e) {
        expected = e.Offset();
      }
    }
    // Small pieces show that the offset is counted from the start of the source and not from the
    // piece in which the fault is found.
    for (const std::size_t piece : {1, 2, 3, 4096}) {
      MemoryReader memory(bytes);
      PieceReader source(memory, piece);
      try {
        // Counting the length reads the text to its end, so the constructor itself must throw,
        // before any Read.
        UnicodeText text(source, Encoding::UTF8);
        ADD_FAILURE() << "no failure for " << testing::PrintToString(bytes);
      } catch (const EMalformedUTF8& e) {
        EXPECT_EQ(e.Offset(), expected) << testing::PrintToString(bytes) << " piece " << piece;
        EXPECT_EQ(e.Message(), "Malformed UTF-8 at byte offset " + std::to_string(expected));
      }
    }
  }
}

TEST(UnicodeText, SmallReadsGiveWholeCharactersAndTheSameText) {
  const std::string book = "\xEF\xBB\xBF\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xE2\x80\x94 \xF0\x9F\x98\x80\nend";
  const std::string whole = Unicode(Encoding::UTF8, book);
  const std::string cp1251 = "\xC0\xE1\x97\x98\r\n\xB9";
  const std::string whole1251 = Unicode(Encoding::Windows1251, cp1251);
  for (std::size_t max = 1; max <= 9; ++max) {
    for (const auto& [encoding, bytes, expected] :
         {std::tuple{Encoding::UTF8, book, whole}, std::tuple{Encoding::Windows1251, cp1251, whole1251}}) {
      MemoryReader source(bytes);
      UnicodeText text(source, encoding);
      std::string all, buffer(max, '\0');
      // Zero ends the text, so a buffer too small for the next character must still receive part
      // of it.
      while (const std::size_t n = text.Read(buffer.data(), max)) {
        const std::string_view got(buffer.data(), n);
        // A character may take four bytes, so whole characters can be asked for only from reads of
        // 4 or more.
        EXPECT_TRUE(max < 4 || WholeCharacters(got)) << "reads of " << max;
        all += got;
      }
      EXPECT_EQ(all, expected) << "reads of " << max;
      // The reader is at its end here and must start afresh, with nothing left over from the small
      // reads.
      text.Rewind();
      EXPECT_EQ(ReadAll(text), expected) << "again after Rewind";
    }
  }
}

TEST(UnicodeText, LinesThatEndInCrLfPassWholeAndReadsMayEndAnywhereInThem) {
  // Lines long enough to be looked at sixteen bytes at a time, CR LF ended, with a lone
  // CR, a lone LF, LF CR and a NUL among them; every read size from 1 to past a line.
  const std::string line = "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0, \xAB\xF6\xE8\xF2\xE0\xF2\xE0\xBB \x97 ok";
  std::string book;
  for (const std::string_view end : {"\r\n", "\r\n", "\r", "\r\n", "\n", "\n\r", "\r\n\r\n", "\r\n"})
    book += line + std::string(end);
  // The three books end in a line end, in an unfinished line, and in a line that stands after a
  // NUL.
  for (const std::string& bytes : {book, book + line, book + "\0"s + line}) {
    const std::string expected = ByTable(Encoding::Windows1251, JoinLines(bytes));
    for (std::size_t max = 1; max <= 70; ++max) {
      MemoryReader source(bytes);
      UnicodeText text(source, Encoding::Windows1251);
      std::string all, buffer(max, '\0');
      while (const std::size_t n = text.Read(buffer.data(), max)) all.append(buffer, 0, n);
      ASSERT_EQ(all, expected) << "reads of " << max;
    }
  }
}

}  // namespace
}  // namespace folian
