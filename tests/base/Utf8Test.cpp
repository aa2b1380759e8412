/*
 * Tests the low-level UTF-8 functions on raw bytes: the length told by a lead byte, encoding,
 * decoding by the lead and the test for continuation bytes. Well-formed characters of one to four
 * bytes go through a decode and encode round trip. The remaining cases fix what happens to cut,
 * overlong or stray bytes.
 */
#include "Utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace folian::utf8 {
namespace {

// The encoder runs where the code page maps are built, at compile time.
static_assert(Encode(U'Ж').size == 2 && Encode(U'Ж').bytes[0] == '\xd0' && Encode(U'Ж').bytes[2] == 0);

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Every length's encoding and decoding is checked against AppendUtf8's table (TextTest.cpp).
TEST(Utf8, TheLeadByteTellsTheLength) {
  for (const std::string_view text : {"A", "Ж", "€", "\xf0\x90\x80\x80"}) {
    EXPECT_EQ(CharacterLength(Bytes(text)[0]), text.size()) << text;
    EXPECT_EQ(StartsTwoByteCharacter(Bytes(text), text.size()), text.size() == 2) << text;
    const Code code = Encode(DecodeByLead(text, 0).code);
    EXPECT_EQ(std::string_view(code.bytes.data(), code.size), text);
  }
  // Decoded by its bits, C1 81 would give 0x41, the letter A, which has a one-byte form.
  EXPECT_FALSE(StartsTwoByteCharacter(Bytes("\xc1\x81"), 2)) << "overlong";
  EXPECT_FALSE(StartsTwoByteCharacter(Bytes("\xd0\x96"), 1)) << "cut";
  EXPECT_FALSE(StartsTwoByteCharacter(Bytes("\xd0x"), 2)) << "no continuation byte";
}

TEST(Utf8, DecodingByLeadTakesALeadThatStartsNoWholeSequenceAlone) {
  const std::string_view cases[] = {"\x80", "\xbf", "\xd0", "\xe2\x82", "\xf0\x90\x80"};
  for (const std::string_view text : cases) {
    const Utf8Char c = DecodeByLead(text, 0);
    EXPECT_EQ(c.size, 1u) << testing::PrintToString(text);
    EXPECT_EQ(c.code, static_cast<unsigned char>(text[0]));
  }
  // Only the length is looked at: two bytes are there, so two are taken, whereas DecodeUtf8At
  // takes one for the same input.
  EXPECT_EQ(DecodeByLead("\xd0x", 0).size, 2u) << "the byte after the lead is not checked";
}

TEST(Utf8, ContinuationBytesAre80ToBF) {
  for (unsigned b = 0; b < 256; ++b)
    EXPECT_EQ(IsContinuation(static_cast<unsigned char>(b)), b >= 0x80 && b <= 0xBF) << b;
}

}  // namespace
}  // namespace folian::utf8
