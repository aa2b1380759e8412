#include "Utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace folian::utf8 {
namespace {

// The encoder runs where the code page maps are built, at compile time.
static_assert(Encode(U'Ж').size == 2 && Encode(U'Ж').bytes[0] == '\xd0' && Encode(U'Ж').bytes[2] == 0);

TEST(Utf8, EncodesAndDecodesByLeadEveryLength) {
  const struct {
    char32_t code;
    std::string_view utf8;
  } cases[] = {{U'A', "A"},
               {0x7F, "\x7f"},
               {0x80, "\xc2\x80"},
               {U'Ж', "Ж"},
               {0x7FF, "\xdf\xbf"},
               {0x800, "\xe0\xa0\x80"},
               {U'€', "€"},
               {0xFFFF, "\xef\xbf\xbf"},
               {0x10000, "\xf0\x90\x80\x80"},
               {0x10FFFF, "\xf4\x8f\xbf\xbf"}};
  for (const auto& c : cases) {
    const Code code = Encode(c.code);
    EXPECT_EQ(std::string_view(code.bytes.data(), code.size), c.utf8) << static_cast<unsigned>(c.code);
    const auto lead = static_cast<unsigned char>(c.utf8[0]);
    EXPECT_EQ(CharacterLength(lead), c.utf8.size());
    EXPECT_EQ(StartsTwoByteCharacter(reinterpret_cast<const unsigned char*>(c.utf8.data()), c.utf8.size()),
              c.utf8.size() == 2);
    const Utf8Char decoded = DecodeByLead(c.utf8, 0);
    EXPECT_EQ(decoded.code, c.code);
    EXPECT_EQ(decoded.size, c.utf8.size());
  }
}

TEST(Utf8, DecodingByLeadTakesALeadThatStartsNoWholeSequenceAlone) {
  const std::string_view cases[] = {"\x80", "\xbf", "\xd0", "\xe2\x82", "\xf0\x90\x80"};
  for (const std::string_view text : cases) {
    const Utf8Char c = DecodeByLead(text, 0);
    EXPECT_EQ(c.size, 1u) << testing::PrintToString(text);
    EXPECT_EQ(c.code, static_cast<unsigned char>(text[0]));
  }
  EXPECT_EQ(DecodeByLead("\xd0x", 0).size, 2u) << "the byte after the lead is not checked";
}

TEST(Utf8, ContinuationBytesAre80ToBF) {
  for (unsigned b = 0; b < 256; ++b)
    EXPECT_EQ(IsContinuation(static_cast<unsigned char>(b)), b >= 0x80 && b <= 0xBF) << b;
}

}  // namespace
}  // namespace folian::utf8
