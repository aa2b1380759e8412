#include "ByteScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace folian {
namespace {

TEST(ByteScan, CountByteCountsEveryPlaceOfEveryBlock) {
  // Long enough for the lane counters to be folded more than once, the byte at places
  // that fall in every lane, and lengths that leave every tail.
  std::string text(16 * 600 + 15, 'x');
  std::size_t placed = 0;
  for (std::size_t i = 0; i < text.size(); i += 7) {
    text[i] = ' ';
    ++placed;
  }
  text[7] = '\xA0';  // a byte that only differs from a blank in its top bit
  --placed;
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                   std::size_t{16 * 255}, std::size_t{16 * 255 + 9}, text.size()}) {
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < length; ++i) expected += text[i] == ' ';
    EXPECT_EQ(scan::CountByte(text.data(), length, ' '), expected) << length;
  }
  EXPECT_EQ(scan::CountByte(text.data(), text.size(), ' '), placed);
}

TEST(ByteScan, Utf8CharactersAreTheBytesThatStartThem) {
  // Text of one, two, three and four bytes a character; and bytes that are all
  // continuations, so that every lane counts in every block before it is folded.
  std::string mixed;
  while (mixed.size() < 16 * 100) mixed += "a\xD0\xB6\xE2\x80\x94\xF0\x9F\x98\x80  ";
  const std::string continuations(16 * 100 + 5, '\x80');
  const std::pair<std::string, std::size_t> texts[] = {{mixed, mixed.size() / 12 * 6}, {continuations, 0}};
  for (const auto& [text, characters] : texts) {
    for (std::size_t length = 0; length <= text.size(); length += length < 40 ? 1 : 97) {
      std::size_t expected = 0;
      for (std::size_t i = 0; i < length; ++i) expected += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
      EXPECT_EQ(scan::CountUtf8Characters(text.data(), length), expected) << length;
    }
    EXPECT_EQ(scan::CountUtf8Characters(text.data(), text.size()), characters);
  }
}

TEST(ByteScan, ALineEndsAtItsCrAndIsPlainWithoutBytesToEscape) {
  // Lines of continuation bytes and of letters, long enough to be folded more than once;
  // the CR in every lane of a block, or none; a byte to escape before it, in its block,
  // or only after it.
  std::string letters;
  while (letters.size() < 16 * 40)
    letters +=
        "\xD0\xB6"
        "a\xE2\x80\x94 ";
  for (const std::string& base : {std::string(16 * 40, '\x80'), letters}) {
    for (std::size_t cr = 0; cr <= base.size(); cr += cr < 40 ? 1 : cr < 16 * 15 + 20 ? 13 : 101) {
      for (const char special : {'&', '<', '>', '\x01', '\t', '\xEF'}) {
        for (const std::size_t at : {std::size_t{0}, cr / 2, cr - 1, cr + 1, std::string::npos}) {
          std::string line = base;
          if (cr < line.size()) line[cr] = '\r';
          if (at < line.size() && at != cr) line[at] = special;
          const std::size_t end = std::min(line.find('\r'), line.size());
          std::size_t characters = 0;
          for (std::size_t i = 0; i < end; ++i) characters += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
          const bool plain = at >= end;
          const scan::LineFacts facts = scan::ScanLine(line.data(), line.size());
          EXPECT_EQ(facts.end, end) << cr << " " << at;
          EXPECT_EQ(facts.characters, characters) << cr << " " << at;
          EXPECT_EQ(facts.plain, plain) << cr << " " << at << " " << int(special);
        }
      }
    }
  }
}

TEST(ByteScan, LineFeedsAreFoundInOrderFromAnyPlace) {
  // LFs in the first and last lane of blocks, side by side, and in the short tail; a
  // byte that only differs from LF in its top bit; texts that end within a block, at its
  // end and right after it.
  std::string text(64 * 4 + 23, 'x');
  for (const std::size_t at : {0, 15, 16, 63, 64, 65, 127, 200, 256, 257, 270, 278}) text[at] = '\n';
  text[100] = '\x8A';
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                   std::size_t{257}, text.size()}) {
    const std::string_view view(text.data(), length);
    const auto expected = [&](std::size_t from) { return std::min(view.find('\n', from), length); };
    // Line by line, as a reader of lines asks; then by steps that pass over LFs and blocks.
    scan::LineFeeds lines(view.data(), length);
    for (std::size_t from = 0; from <= length;) {
      const std::size_t lf = lines.Next(from);
      ASSERT_EQ(lf, expected(from)) << length << " " << from;
      from = lf + 1;
    }
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{130}}) {
      scan::LineFeeds steps(view.data(), length);
      for (std::size_t from = 0; from <= length; from += step)
        ASSERT_EQ(steps.Next(from), expected(from)) << length << " " << from << " " << step;
    }
  }
}

TEST(ByteScan, TheFirstCrOrLfIsFoundInAnyLaneAndInTheTail) {
  // CRs and LFs in the first and last lane of a block and in the tail, beside bytes that
  // only differ from them in their top bit; every start and length up to past two blocks.
  std::string text(16 * 2 + 9, 'x');
  text[3] = '\x8D';
  text[5] = '\x8A';
  for (const auto& [at, byte] : {std::pair{15, '\r'}, {16, '\n'}, {31, '\n'}, {36, '\r'}}) text[at] = byte;
  for (std::size_t from = 0; from <= text.size(); ++from) {
    for (std::size_t length = 0; from + length <= text.size(); ++length) {
      const std::string_view view(text.data() + from, length);
      EXPECT_EQ(scan::FindCrOrLf(view.data(), length), std::min(view.find_first_of("\r\n"), length))
          << from << " " << length;
    }
  }
}

}  // namespace
}  // namespace folian
