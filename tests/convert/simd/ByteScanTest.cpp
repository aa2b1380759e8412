#include "ByteScan.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace folian
