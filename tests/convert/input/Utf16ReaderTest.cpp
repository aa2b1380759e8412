#include <gtest/gtest.h>

#include <string>

#include "BookText.h"
#include "Encodings.h"
#include "MemoryReader.h"
#include "SampleTexts.h"
#include "TestFiles.h"
#include "Utf8Check.h"
#include "Utf16ToUtf8Reader.h"

namespace folian {
namespace {

using namespace std::string_literals;

TEST(Encodings, UTF16ComesToWindows1251ByItsByteOrderMark) {
  const std::string hello = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!\r\n";  // Привет, мир!
  const std::u16string as(131071, u'a');  // the last unit of the decoder's buffer is next
  struct {
    std::string bytes, win;
  } cases[] = {
      {Utf16(u"\uFEFFПривет, мир!\r\n"), hello},
      {Utf16(u"\uFEFFПривет, мир!\r\n", true), hello},
      {Utf16(u"Привет, мир!\r\n"), hello},  // no mark: little-endian
      {Utf16(u"Hi", true), "??"},           // ... so big-endian without one is U+4800 U+6900
      {Utf16(u"þ!"), "?!"},                 // FE without FF is no mark
      {Utf16(u"\uFEFF😀!"), "?!"},           // a surrogate pair is one character
      {Utf16(u"\uFEFF😀!", true), "?!"},
      {Utf16(u"\U00010000\U0010FFFF"), "??"},
      {Utf16(as + u"😀!"), std::string(as.size(), 'a') + "?!"},  // a pair cut by the buffer's end
      {Utf16(u"€—№ё é\u0098"), "\x88\x97\xB9\xB8 ??"},
      {Utf16(u"\uFEFF\uFEFF"), "?"},  // only the first is the mark
      {Utf16(u"a\uFEFF"), "a?"},
      {Utf16(u"\uFEFF"), ""},
      {"", ""},
      {Utf16(u"ab") + "\0\0"s + Utf16(u"\xDC00") + "x", "ab\0"s},  // nothing after U+0000 is looked at
  };
  for (const auto& c : cases)
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20})
      EXPECT_EQ(Decode(Encoding::UTF16, c.bytes, piece), c.win) << testing::PrintToString(c.bytes) << " " << piece;
}

TEST(Encodings, MalformedUTF16NamesTheOffsetWhereverThePiecesEnd) {
  const std::u16string as(131071, u'a');  // the last unit of the decoder's buffer is next
  struct {
    std::string bytes;
    std::uint64_t offset;
  } cases[] = {
      {Utf16(u"ab\xDC00"), 4},  // a low surrogate alone
      {Utf16(u"\uFEFFa\xDC00", true), 4},
      {Utf16(u"\xDE00\xD83D"), 0},  // a pair in the wrong order
      {Utf16(u"\uFEFFa\xD83D"
             u"b"),
       4},  // a high surrogate before another character
      {Utf16(u"\uFEFF\xD83D"
             u"b",
             true),
       2},
      {Utf16(u"\xD83D\xD83D\xDE00"), 0},  // ... before another high one
      {Utf16(u"a\xD83D"), 2},             // ... cut off by the end of the file
      {Utf16(u"a\xD83D") + "x", 2},
      {Utf16(u"ab") + "c", 4},  // an odd last byte
      {"x", 0},
      {"\xFF\xFE\x41", 2},
      {Utf16(as + u"\xD83D"
                  u"x"),
       262142},
      {Utf16(as + as + u"\xDC00"), 524284},
  };
  for (const auto& c : cases) {
    const std::string expected = "Malformed UTF-16 at byte offset " + std::to_string(c.offset);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
      try {
        Decode(Encoding::UTF16, c.bytes, piece);
        ADD_FAILURE() << "no failure for " << c.offset;
      } catch (const EMalformedUTF16& e) {
        EXPECT_EQ(e.Offset(), c.offset) << "pieces of " << piece;
        EXPECT_EQ(e.Message(), expected);
      }
    }
    // The first pass over the book counts without decoding, and finds it too.
    MemoryReader source(c.bytes);
    const auto reader = MakeDecodingReader(Encoding::UTF16, source);
    try {
      BookText text(*reader);
      ADD_FAILURE() << "no failure in the first pass for " << c.offset;
    } catch (const EMalformedUTF16& e) {
      EXPECT_EQ(e.Message(), expected);
    }
  }
}

TEST(Encodings, UTF16GivesWhatTheSameTextInUTF8Gives) {
  const TwoWayText text = MakeTwoWayText(20000);
  const std::string win = Decode(Encoding::UTF8, text.utf8);
  for (const std::string& book :
       {Utf16(u"\uFEFF" + text.utf16), Utf16(u"\uFEFF" + text.utf16, true), Utf16(text.utf16)})
    for (const std::size_t piece : {std::size_t{5}, std::size_t{1} << 20})
      ASSERT_EQ(Decode(Encoding::UTF16, book, piece), win) << "pieces of " << piece;

  // What the UTF-8 readers are given: the UTF-8 of the text after the UTF-8 mark, in
  // whole characters from reads of four bytes on, and the same again after Rewind.
  const std::string book = Utf16(u"\uFEFF" + text.utf16, true);
  MemoryReader source(book);
  UTF16ToUTF8Reader utf8(source);
  for (const std::size_t max : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{4096}}) {
    std::string all, buffer(max, '\0');
    while (const std::size_t n = utf8.Read(buffer.data(), max)) {
      for (std::string_view got(buffer.data(), n); max >= 4 && !got.empty();) {
        const std::size_t size = WellFormedUtf8Length(got);
        ASSERT_NE(size, 0u) << "a character cut in a read of " << max;
        got.remove_prefix(size);
      }
      all.append(buffer, 0, n);
    }
    EXPECT_EQ(all, "\xEF\xBB\xBF" + text.utf8) << "reads of " << max;
    utf8.Rewind();
  }
}

}  // namespace
}  // namespace folian
