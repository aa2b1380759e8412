#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "BookText.h"
#include "DetectEncoding.h"
#include "MemoryReader.h"
#include "SampleTexts.h"
#include "TestFiles.h"

namespace folian {
namespace {

using namespace std::string_literals;

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(Encodings, AutoTakesUTF8ForAMarkOrMostlyWellFormedMultiByteText) {
  const std::string longAscii(600000, 'x');  // more than one piece of the scan
  const std::string big(5 << 20, 'x');       // checked in two parts at once
  const std::string mib(1 << 20, 'x');
  // Single-byte text that happens to make one well-formed sequence: "Р»" is "л" in UTF-8.
  const std::string quoted = "\xAB\xD1\xD1\xD1\xD0\xBB \xE8 \xAB\xCC\xC8\xD0\xBB";  // «СССР» и «МИР»
  struct {
    std::string bytes;
    Encoding chosen;
    bool guess = false;
  } cases[] = {
      {"", Encoding::Windows1251},
      {"plain ASCII\r\n", Encoding::Windows1251},
      {kWinText, Encoding::Windows1251},
      {kDOSText, Encoding::CP866},
      {kKOIText, Encoding::KOI8R},
      {kUTF8Text, Encoding::UTF8},
      {"\xEF\xBB\xBF", Encoding::UTF8},
      {"\xEF\xBB\xBFplain ASCII", Encoding::UTF8},
      {"\xEF\xBB\xBF\xFF malformed after the mark", Encoding::UTF8},
      // Mostly well-formed: UTF-8, whose bad bytes the decoding then names.
      {kUTF8Text + "\xFF", Encoding::UTF8},  // one bad byte at the end
      {kUTF8Text + "\xD0", Encoding::UTF8},  // cut off at the end
      {"\xFF" + kUTF8Text, Encoding::UTF8},
      {longAscii + "\xD0\x96", Encoding::UTF8},  // the only letter far in
      {kUTF8Text + longAscii + "\xC0\x80", Encoding::UTF8},
      {"\xD0\x96\xD0\x96\xFF", Encoding::Windows1251, true},  // few non-ASCII characters: all must be well-formed
      {kUTF8Text + kUTF8Text + "\xFF", Encoding::UTF8},       // many, and one bad
      // CP866 whose words are well-formed UTF-8 by chance, of CJK, Hangul and signs mixed:
      // "только уже так", and with a word that is not.
      {Repeated("\xE2\xAE\xAB\xEC\xAA\xAE \xE3\xA6\xA5 \xE2\xA0\xAA\r\n", 8), Encoding::CP866},
      {Repeated("\x8E\xAD \xE2\xAE\xAB\xEC\xAA\xAE \xE3\xA6\xA5 \xE2\xA0\xAA \xE1\xAA\xA0\xA7\xA0\xAB.\r\n", 8),
       Encoding::CP866},
      {"\xD0\x96\xFF\xFF", Encoding::Windows1251, true},
      {quoted, Encoding::Windows1251, true},
      {kWinText + quoted, Encoding::Windows1251},
      {"ASCII\0\xD0\x96"s, Encoding::Windows1251},  // after the NUL is not the book
      {"\xD0\x96\0\xFF"s, Encoding::UTF8},
      {"\xFF\0"s + kUTF8Text, Encoding::Windows1251, true},
      {big, Encoding::Windows1251},
      {big + "\xD0\x96", Encoding::UTF8},                         // the only letter in the second part
      {"\xD0\x96" + big + "\xFF", Encoding::Windows1251, true},   // a bad byte in the second part, as many as good
      {"\xD0\x96" + mib + "\0"s + big + "\xFF", Encoding::UTF8},  // ... after a NUL in the first
      {mib + "\0"s + big + "\xD0\x96", Encoding::Windows1251},    // a letter after the NUL only
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{3}}) {
      if (piece == 3 && c.bytes.size() > 10000) continue;
      MemoryReader memory(c.bytes);
      PieceReader reader(memory, piece);
      const DetectedEncoding detected = DetectEncoding(reader);
      EXPECT_EQ(detected.encoding, c.chosen)
          << testing::PrintToString(c.bytes.substr(0, 40)) << " in pieces of " << piece;
      EXPECT_EQ(detected.guess.empty(), !c.guess) << testing::PrintToString(c.bytes.substr(0, 40)) << detected.guess;
      EXPECT_EQ(ReadAll(reader), c.bytes) << "the book is read again from its start";
    }
  }
}

TEST(Encodings, AutoTakesUTF16ByItsMarkAndRefusesWhatItDoesNotRead) {
  const std::u16string english = u"It was a bright cold day in April, and the clocks were striking thirteen.\r\n";
  const std::u16string russian = u"Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n";
  const std::string utf32 = "The book is UTF-32, which is not read: save it as UTF-8 or UTF-16";
  const std::string noMark = "The book looks like UTF-16 without a byte order mark: --from utf-16 reads it";
  struct {
    std::string bytes;
    std::optional<Encoding> chosen;  // nullopt: refused with `refusal`
    std::string refusal;
  } cases[] = {
      {Utf16(u"\uFEFF" + russian), Encoding::UTF16, ""},
      {Utf16(u"\uFEFF" + english, true), Encoding::UTF16, ""},
      {"\xFF\xFE", Encoding::UTF16, ""},
      {"\xFE\xFF", Encoding::UTF16, ""},
      {Utf16(u"\uFEFF" + russian) + "x", Encoding::UTF16, ""},  // an odd last byte: malformed, still UTF-16
      // A mark that what follows does not bear out: "яю" in Windows-1251, "■" and a
      // no-break space in CP866.
      {"\xFF\xFE" + kWinText, Encoding::Windows1251, ""},
      {"\xFE\xFF" + kDOSText, Encoding::CP866, ""},
      {"\xFF\xFE\0\0H\0\0\0"s, std::nullopt, utf32},
      {"\0\0\xFE\xFF\0\0\0H"s, std::nullopt, utf32},
      {Utf16(english), std::nullopt, noMark},
      {Utf16(russian), std::nullopt, noMark},  // zero bytes only in its blanks and signs
      {Utf16(english, true), std::nullopt,
       "The book looks like big-endian UTF-16 without a byte order mark, which is not read: save it with the mark"},
      {kWinText + std::string(600, '\0'), Encoding::Windows1251, ""},  // zero bytes after its end fall on both
      {kUTF8Text + "\0\0\0\0\0"s, Encoding::UTF8, ""},
  };
  for (const auto& c : cases) {
    MemoryReader reader(c.bytes);
    try {
      const Encoding chosen = DetectEncoding(reader).encoding;
      EXPECT_EQ(std::optional(chosen), c.chosen) << testing::PrintToString(c.bytes.substr(0, 40));
      EXPECT_EQ(ReadAll(reader), c.bytes) << "the book is read again from its start";
    } catch (const EUnreadableEncoding& e) {
      EXPECT_EQ(e.Message(), c.refusal) << testing::PrintToString(c.bytes.substr(0, 40));
    }
  }
}

}  // namespace
}  // namespace folian
