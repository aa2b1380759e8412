#include "ByteScan.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace folian
