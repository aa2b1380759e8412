#include "PageText.h"

#include <gtest/gtest.h>

#include <string>

namespace folian {
namespace {

std::string Put(std::string_view text) {
  std::string out(text.size() * kLongestEscape, '\0');
  out.resize(static_cast<std::size_t>(PutPageText(out.data(), text) - out.data()));
  return out;
}

// What each byte of `text` gives on its own, which no block scan sees.
std::string PutByteByByte(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) out += Put(text.substr(i, 1));
  return out;
}

// Every byte value in every lane of a sixteen-byte block, at every start address, amid
// blocks with nothing to escape and blocks cut short at the end.
TEST(PageText, BlocksGiveWhatEachByteGivesForEveryByteAtEveryAlignment) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  std::string letters;  // letters, blanks and signs: nothing to escape
  for (int i = 0; i < 48; ++i) letters += static_cast<char>(i % 5 == 0 ? " .,-?"[i / 5 % 5] : 0xC0 + i * 7 % 64);
  std::string buffer(1024, ' ');
  for (std::size_t lane = 0; lane < 16; ++lane) {
    const std::string text = std::string(lane, 'x') + bytes + letters + std::string(bytes.rbegin(), bytes.rend());
    for (std::size_t start = 0; start < 16; ++start) {
      buffer.replace(start, text.size(), text);
      for (const std::size_t cut : {text.size(), text.size() - 7, std::size_t{15}, std::size_t{0}}) {
        const std::string_view piece(buffer.data() + start, cut);
        ASSERT_EQ(Put(piece), PutByteByByte(piece)) << "lane " << lane << ", start " << start;
      }
    }
  }
}

TEST(PageText, RecodesAndEscapes) {
  // «Ёж» & $1 • ¶ §, a raw 07 (the byte • becomes) and a tab, long enough for whole blocks.
  const std::string_view text = "\xAB\xA8\xE6\xBB & $1 \x95 \xB6 \xA7 \x07\t\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8";
  const std::string expected =
      "&lt;\xB3\xD6&gt; &amp; $$1 &#8226; &#182; &#167; &#8226;\t\xE1\xE2\xF7\xE7\xE4\xE5\xF6\xFA\xE9";
  EXPECT_EQ(Put(text), expected);
  EXPECT_EQ(PutByteByByte(text), expected);
  EXPECT_EQ(Put(""), "");
}

}  // namespace
}  // namespace folian
