#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BookText.h"
#include "Encodings.h"
#include "Kernels.h"
#include "MemoryReader.h"
#include "TestFiles.h"
#include "Utf8Check.h"
#include "Utf8Reader.h"

namespace folian {
namespace {

using namespace std::string_literals;

TEST(Encodings, UTF8DecodesEveryWindows1251CharacterAndMarksTheOthers) {
  // Bytes 80-FF but the unassigned 98, and their characters in UTF-8.
  std::string win;
  for (int b = 0x80; b <= 0xFF; ++b)
    if (b != 0x98) win += static_cast<char>(b);
  const std::string utf8 =
      "\xD0\x82\xD0\x83\xE2\x80\x9A\xD1\x93\xE2\x80\x9E\xE2\x80\xA6\xE2\x80\xA0\xE2\x80\xA1\xE2\x82\xAC\xE2\x80\xB0"
      "\xD0\x89\xE2\x80\xB9\xD0\x8A\xD0\x8C\xD0\x8B\xD0\x8F\xD1\x92\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D"
      "\xE2\x80\xA2\xE2\x80\x93\xE2\x80\x94\xE2\x84\xA2\xD1\x99\xE2\x80\xBA\xD1\x9A\xD1\x9C\xD1\x9B\xD1\x9F\xC2\xA0"
      "\xD0\x8E\xD1\x9E\xD0\x88\xC2\xA4\xD2\x90\xC2\xA6\xC2\xA7\xD0\x81\xC2\xA9\xD0\x84\xC2\xAB\xC2\xAC\xC2\xAD\xC2\xAE"
      "\xD0\x87\xC2\xB0\xC2\xB1\xD0\x86\xD1\x96\xD2\x91\xC2\xB5\xC2\xB6\xC2\xB7\xD1\x91\xE2\x84\x96\xD1\x94\xC2\xBB"
      "\xD1\x98\xD0\x85\xD1\x95\xD1\x97\xD0\x90\xD0\x91\xD0\x92\xD0\x93\xD0\x94\xD0\x95\xD0\x96\xD0\x97\xD0\x98\xD0\x99"
      "\xD0\x9A\xD0\x9B\xD0\x9C\xD0\x9D\xD0\x9E\xD0\x9F\xD0\xA0\xD0\xA1\xD0\xA2\xD0\xA3\xD0\xA4\xD0\xA5\xD0\xA6\xD0\xA7"
      "\xD0\xA8\xD0\xA9\xD0\xAA\xD0\xAB\xD0\xAC\xD0\xAD\xD0\xAE\xD0\xAF\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5"
      "\xD0\xB6\xD0\xB7\xD0\xB8\xD0\xB9\xD0\xBA\xD0\xBB\xD0\xBC\xD0\xBD\xD0\xBE\xD0\xBF\xD1\x80\xD1\x81\xD1\x82\xD1\x83"
      "\xD1\x84\xD1\x85\xD1\x86\xD1\x87\xD1\x88\xD1\x89\xD1\x8A\xD1\x8B\xD1\x8C\xD1\x8D\xD1\x8E\xD1\x8F";
  EXPECT_EQ(Decode(Encoding::UTF8, utf8), win);

  struct {
    std::string utf8, win;
  } cases[] = {
      {"", ""},
      {"a\x7F\t", "a\x7F\t"},
      {"\xC2\x80\xC2\x98", "??"},          // C1 controls, 98 among them
      {"\xC3\xA9t\xC3\xA9", "?t?"},        // é
      {"\xE4\xB8\xAD", "?"},               // a CJK character
      {"\xF0\x9F\x98\x80!", "?!"},         // beyond the BMP
      {"\xE2\x80\x8B\xE2\x82\xAB", "??"},  // in the punctuation block, not in Windows-1251
      {"a\xEF\xBB\xBF", "a?"},             // U+FEFF later on is a character
      {"\xEF\xBB\xBF\xEF\xBB\xBF", "?"},   // only the first is the mark
      {"ab\0\xFF\xC0"s, "ab\0"s},          // nothing after the NUL is looked at
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(Encoding::UTF8, c.utf8), c.win) << testing::PrintToString(c.utf8);
}

TEST(Encodings, MalformedUTF8NamesTheOffsetWhereverThePiecesEnd) {
  const std::string ascii(300000, 'a');  // longer than the decoder's own buffer
  struct {
    std::string bytes;
    std::uint64_t offset;
  } cases[] = {
      {"\x80", 0},              // a continuation byte with no lead
      {"ab\xC0\x80", 2},        // overlong NUL
      {"\xC1\xBF", 0},          // overlong
      {"\xE0\x9F\xBF", 0},      // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", 0},  // overlong four-byte form
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"\xD0\x96\xD0\x41", 2},  // the second byte is not a continuation
      {"\xE2\x82x", 0},         // the third byte is not
      {"\xF0\x9F\x98x", 0},     // the fourth byte is not
      {"abc\xD0", 3},           // cut off by the end of the file
      {"\xE2\x82", 0},
      {"\xEF\xBB", 0},  // half a byte order mark
      {ascii + "\xE2\x82\xAC\xFE", 300003},
      {ascii + "\xE2\x82", 300000},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
      try {
        Decode(Encoding::UTF8, c.bytes, piece);
        ADD_FAILURE() << "no failure for "
                      << testing::PrintToString(c.bytes.substr(c.bytes.size() > 8 ? c.bytes.size() - 8 : 0));
      } catch (const EMalformedUTF8& e) {
        EXPECT_EQ(e.Offset(), c.offset) << "pieces of " << piece;
        EXPECT_EQ(e.Message(), "Malformed UTF-8 at byte offset " + std::to_string(c.offset));
      }
    }
  }
}

// A long mixed text of Russian letters (the common ones, which are decoded sixteen
// bytes at a time, and the rarer ones), signs, blanks and line ends, in UTF-8 and in
// Windows-1251, and in it byte offsets where a bad byte can go between characters.
struct MixedText {
  std::string utf8, win;
  std::vector<std::size_t> boundaries;
};

MixedText MakeMixedText(std::size_t characters) {
  const struct {
    const char* utf8;
    const char* win;
  } pieces[] = {
      {"\xD0\xB0", "\xE0"}, {"\xD1\x8F", "\xFF"}, {"\xD0\x90", "\xC0"},     {"\xD0\xBF", "\xEF"},
      {"\xD1\x80", "\xF0"}, {"\xD0\xAF", "\xDF"}, {"\xD0\xBA", "\xEA"},     {"\xD1\x82", "\xF2"},
      {" ", " "},           {"x", "x"},           {"\r\n", "\r\n"},         {"\xD0\x81", "\xA8"},
      {"\xD1\x91", "\xB8"}, {"\xC2\xAB", "\xAB"}, {"\xE2\x80\x94", "\x97"}, {"\xD3\x98", "?"},
  };
  MixedText text;
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < characters; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const std::uint32_t r = (seed >> 8) % 64;
    const auto& piece = pieces[r < 48 ? r % 8 : r < 60 ? 8 + r % 4 : 12 + r % 4];  // mostly common letters
    text.boundaries.push_back(text.utf8.size());
    text.utf8 += piece.utf8;
    text.win += piece.win;
  }
  return text;
}

TEST(Encodings, LongMixedTextDecodesAtEveryAlignment) {
  const MixedText text = MakeMixedText(20000);
  for (std::size_t shift = 0; shift <= 17; ++shift) {
    const std::string before(shift, '-');
    for (const std::size_t piece : {std::size_t{5}, std::size_t{1} << 20})
      ASSERT_EQ(Decode(Encoding::UTF8, before + text.utf8, piece), before + text.win) << shift << " " << piece;
  }
}

TEST(Encodings, ABadByteAmongTheLettersIsFoundWhereItIs) {
  const MixedText text = MakeMixedText(400);
  const std::string bad[] = {"\xFF",
                             "\xB0",
                             "\xD0"
                             "a",
                             "\xD0\xD0\xB0",
                             "\xD0\xC1",
                             "\xD0\xCF",
                             "\xD1\xC0",
                             "\xD1"
                             "P",
                             "\xD1"
                             "x",
                             "\xC0\x80",
                             "\xE2\x80"
                             "a"};
  for (std::size_t i = 0; i < text.boundaries.size(); i += 3) {
    const std::size_t at = text.boundaries[i];
    for (const std::string& b : bad) {
      const std::string bytes = text.utf8.substr(0, at) + b + text.utf8.substr(at);
      try {
        Decode(Encoding::UTF8, bytes);
        ADD_FAILURE() << "no failure for " << testing::PrintToString(b) << " at " << at;
      } catch (const EMalformedUTF8& e) {
        ASSERT_EQ(e.Offset(), at) << testing::PrintToString(b);
      }
    }
  }
}

// What decoding gives: the text, or "error at N".
std::string Outcome(std::string_view bytes, std::size_t piece) {
  try {
    return Decode(Encoding::UTF8, bytes, piece);
  } catch (const EMalformedUTF8& e) {
    return "error at " + std::to_string(e.Offset());
  }
}

// What the first pass over a UTF-8 book read `piece` bytes at a time finds: its joined
// length, or "error at N".
std::string FirstPass(const std::string& bytes, std::uint64_t splitFrom, std::size_t piece = std::size_t{1} << 20) {
  MemoryReader memory(bytes);
  PieceReader source(memory, piece);
  UTF8Reader utf8(source);
  try {
    return std::to_string(BookText(utf8, splitFrom).Length());
  } catch (const EMalformedUTF8& e) {
    return "error at " + std::to_string(e.Offset());
  }
}

// What the first pass must find: the length of the decoded text with its lines
// joined, or where decoding fails.
std::string DecodedLength(const std::string& bytes) {
  const std::string outcome = Outcome(bytes, std::size_t{1} << 20);
  return outcome.starts_with("error at ") ? outcome : std::to_string(JoinLines(outcome).size());
}

TEST(Encodings, AFirstPassSplitAtACharacterFindsWhatOnePassFinds) {
  // The split lands inside characters, next to stray bytes, after a NUL (behind which
  // nothing counts) and before one; the error reported is the first, where it is.
  const MixedText text = MakeMixedText(14);
  const std::string strays[] = {""s, "\0"s, "\xFF", "\x80", "\xD0", "\r", "\n"};
  for (std::size_t at = 0; at <= text.utf8.size(); ++at) {
    for (const std::string& stray : strays) {
      for (const std::string& tail : {""s, "\xFF"s, "\xE2\x82"s}) {
        const std::string bytes = text.utf8.substr(0, at) + stray + text.utf8.substr(at) + tail;
        const std::string expected = DecodedLength(bytes);
        ASSERT_EQ(FirstPass(bytes, 0), expected) << testing::PrintToString(bytes);
        ASSERT_EQ(FirstPass(bytes, UINT64_MAX), expected) << testing::PrintToString(bytes);
      }
    }
  }
}

TEST(Encodings, TheFirstPassCountsWithoutDecodingWhatDecodingFinds) {
  // Where the processor allows it, the first pass checks and counts UTF-8 without
  // decoding it; it must agree with decoding on short sequences of bytes around the
  // limits of the rules (the lead bytes, the second bytes' ranges, line ends, NUL): all
  // pairs at the start of a sixteen-byte block and at its end, astride two, and longer
  // ones at every place in turn; in one read and in reads of a few bytes, which cut the
  // characters.
  const unsigned char values[] = {0x00, 0x0A, 0x0D, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                  0xC2, 0xD0, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  const unsigned char fewer[] = {0x0D, 0x41, 0x80, 0x90, 0xA0, 0xBF, 0xC2, 0xE0, 0xED, 0xF0, 0xF4};
  std::vector<std::string> sequences;
  for (const unsigned char a : values) {
    sequences.push_back(std::string(1, static_cast<char>(a)));
    for (const unsigned char b : values) sequences.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  for (const unsigned char a : fewer)
    for (const unsigned char b : fewer)
      for (const unsigned char c : fewer) {
        const std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        sequences.push_back(three);
        for (const unsigned char d : fewer)  // a fourth byte counts after a lead of four
          if (a >= 0xF0) sequences.push_back(three + static_cast<char>(d));
      }
  const std::string letters = "\xD0\x96\xD1\x8F\r\n\xE2\x80\x94x";  // Жя, a line end, an em dash
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const bool shortOne = sequences[i].size() <= 2;
    for (const std::size_t at :
         shortOne ? std::vector<std::size_t>{0, 1, 14, 15, 16} : std::vector<std::size_t>{i % 19}) {
      const std::string bytes = std::string(at, 'x') + sequences[i] + letters;
      const std::string expected = DecodedLength(bytes);
      ASSERT_EQ(FirstPass(bytes, UINT64_MAX), expected) << testing::PrintToString(bytes);
      ASSERT_EQ(FirstPass(bytes, UINT64_MAX, 1 + i % 5), expected) << testing::PrintToString(bytes);
    }
  }
  // Long enough for the counters of every lane to be folded many times.
  const MixedText text = MakeMixedText(60000);
  for (const std::string& bytes : {text.utf8, "\xEF\xBB\xBF" + text.utf8, text.utf8 + "\xE2\x80"})
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{7}})
      ASSERT_EQ(FirstPass(bytes, UINT64_MAX, piece), DecodedLength(bytes)) << piece;
}

TEST(Encodings, TheFirstPassChecksAndCountsAlikeWithEveryKernel) {
  // The test above holds the first pass to decoding with the processor's best way; this
  // holds every way to the portable one, on text with stray bytes at every place of a
  // block.
  const auto available = simd::Available();
  if (available.size() == 1) GTEST_SKIP() << "one way only on this processor";
  const MixedText text = MakeMixedText(6000);  // long enough to fold the lane counters
  const unsigned char strays[] = {0x00, 0x0A, 0x0D, 0x41, 0x80, 0xA0, 0xBF, 0xC0, 0xC2,
                                  0xD0, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (std::size_t at = 0; at < 70; ++at) {
    for (const unsigned char stray : strays) {
      for (const std::size_t length : {at + 1, at + 2, at + 40, text.utf8.size()}) {
        std::string bytes = text.utf8.substr(0, std::min(length, text.utf8.size()));
        if (at < bytes.size()) bytes.insert(at, 1, static_cast<char>(stray));
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        for (const unsigned char before : {'\r', 'x'}) {
          utf8::RunCount a;
          const bool wellFormed = available.front()->checkAndCount(p, bytes.size(), before, a);
          for (const simd::Kernels* kernels : available.subspan(1)) {
            utf8::RunCount b;
            ASSERT_EQ(kernels->checkAndCount(p, bytes.size(), before, b), wellFormed)
                << kernels->name << " " << at << " " << int(stray);
            ASSERT_EQ(a.continuations, b.continuations) << kernels->name;
            ASSERT_EQ(a.ends.crs, b.ends.crs) << kernels->name;
            ASSERT_EQ(a.ends.lfs, b.ends.lfs) << kernels->name;
            ASSERT_EQ(a.ends.pairs, b.ends.pairs) << kernels->name << " " << at << " " << int(stray) << " " << before;
          }
        }
      }
    }
  }
}

// Puts `kernels` in use while it lives, and the best way back after.
class UsingKernels {
 public:
  explicit UsingKernels(const simd::Kernels& kernels) noexcept { simd::UseKernels(kernels); }
  ~UsingKernels() { simd::UseKernels(*simd::Available().back()); }
  UsingKernels(const UsingKernels&) = delete;
  UsingKernels& operator=(const UsingKernels&) = delete;
};

TEST(Encodings, SixteenByteBlocksAgreeWithOneCharacterAtATime) {
  // Read a byte at a time, the decoder never holds a whole block and checks each
  // character on its own; so both ways must agree on text with stray bytes anywhere,
  // with every way of decoding the blocks.
  const MixedText text = MakeMixedText(3000);
  const unsigned char strays[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0, 0xC1, 0xC2, 0xCF,
                                  0xD0, 0xD1, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::uint32_t seed = 11;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::size_t from = next(static_cast<std::uint32_t>(text.utf8.size() - 200));
    std::string bytes = text.utf8.substr(from, 20 + next(150));
    for (std::uint32_t n = next(3); n > 0; --n)
      bytes.insert(next(static_cast<std::uint32_t>(bytes.size() + 1)), 1,
                   static_cast<char>(strays[next(sizeof strays)]));
    const std::string oneAtATime = Outcome(bytes, 1);
    for (const simd::Kernels* kernels : simd::Available()) {
      const UsingKernels inUse(*kernels);
      ASSERT_EQ(Outcome(bytes, std::size_t{1} << 20), oneAtATime)
          << kernels->name << " " << testing::PrintToString(bytes);
    }
  }
  // The letters' lead bytes D0 and D1, and lead bytes next to them, before every byte,
  // amid letters that fill whole blocks, at an even and an odd place of a block.
  const std::string letters = MakeMixedText(40).utf8;
  for (const std::string& before : {letters, "x" + letters}) {
    for (const int lead : {0xC0, 0xCF, 0xD0, 0xD1, 0xD2, 0xDF}) {
      for (int second = 0; second <= 0xFF; ++second) {
        const std::string bytes = before + static_cast<char>(lead) + static_cast<char>(second) + letters;
        const std::string oneAtATime = Outcome(bytes, 1);
        for (const simd::Kernels* kernels : simd::Available()) {
          const UsingKernels inUse(*kernels);
          ASSERT_EQ(Outcome(bytes, std::size_t{1} << 20), oneAtATime) << kernels->name << " " << lead << " " << second;
        }
      }
    }
  }
}

// UTF-8 as the standard defines it: the encodings of the scalar values.
std::string Encode(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(Encodings, UTF8TakesEveryScalarValueAndRefusesEveryOtherStart) {
  // Every scalar value but NUL (which ends the text) is one character.
  std::string all;
  std::vector<bool> wellFormedStart(0x10000);  // lead and second byte of some encoding
  std::size_t count = 0;
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string e = Encode(c);
    all += e;
    ++count;
    if (e.size() > 1)
      wellFormedStart[static_cast<unsigned char>(e[0]) * 0x100 + static_cast<unsigned char>(e[1])] = true;
  }
  const std::string decoded = Decode(Encoding::UTF8, all);
  ASSERT_EQ(decoded.size(), count);
  EXPECT_EQ(decoded.substr(0, 0x7F), all.substr(0, 0x7F));

  // Any other lead and second byte fail at the lead, however the sequence goes on.
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int second = 0; second <= 0xFF; ++second) {
      const std::string bytes = {'.', static_cast<char>(lead), static_cast<char>(second), '\x80', '\x80', '\x80'};
      std::uint64_t failedAt = ~0ull;
      try {
        Decode(Encoding::UTF8, bytes);
      } catch (const EMalformedUTF8& e) {
        failedAt = e.Offset();
      }
      if (wellFormedStart[static_cast<std::size_t>(lead * 0x100 + second)]) {
        EXPECT_GT(failedAt, 1u) << std::hex << lead << " " << second;
      } else {
        ASSERT_EQ(failedAt, 1u) << std::hex << lead << " " << second;
      }
    }
  }
}

}  // namespace
}  // namespace folian
